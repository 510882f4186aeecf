% A hostile caller's attacks on plenvik's outputs, one case each: a user's
% file as TABLE or OUTPUT, the raw log as TABLE, DEFINITION and RAW swapped
% over earlier outputs, a block device as OUTPUT, and a rerun over plenvik's
% own files. A refused call is a failed conversion: it returns normally, and
% every file that the case does not name keeps its bytes.
%
% Runs in a scratch folder holding copies of the examples.
function test_overwrite_guard()
  def = 'binary/instrument.def';
  raw = 'binary/log.raw';
  write_file('notes.txt', sprintf('my thesis\n'));
  plenvik(def, 'table.txt', raw, 'out.txt');  % earlier outputs of a good run
  have_device = system('mknod disk b 7 252 2> /dev/null') == 0;

  % label, the four paths, the files that the case changes
  cases = {
    'notes as OUTPUT', {def, 'new-table.txt', raw, 'notes.txt'}, {}
    'notes as TABLE', {def, 'notes.txt', raw, 'new-out.txt'}, {}
    'raw log as TABLE', {def, raw, 'table.txt', 'new-out.txt'}, {}
    'DEFINITION and RAW swapped', {raw, 'table.txt', def, 'out.txt'}, {}
    'rerun over its own files', {def, 'table.txt', raw, 'out.txt'}, {'table.txt', 'out.txt'}
  };
  if have_device
    cases(end + 1, :) = {'block device as OUTPUT', {def, 'new-table.txt', raw, 'disk'}, {}};
  else
    printf('note: no block device node here (not root?): not tried\n');
  end

  failures = {};
  for k = 1:rows(cases)
    [label, paths, changed] = cases{k, :};
    before = folder_bytes();
    try
      plenvik(paths{:});
    catch err
      failures{end + 1} = sprintf('%s: raised "%s"', label, err.message);
    end
    after = folder_bytes();
    for name = changed
      if isKey(before, name{1}), remove(before, name{1}); end
      if isKey(after, name{1}), remove(after, name{1}); end
    end
    if ~isequal(sort(keys(before)), sort(keys(after)))
      failures{end + 1} = sprintf('%s: files now %s', label, strjoin(sort(keys(after)), ' '));
    else
      for name = keys(before)
        if ~isequal(before(name{1}), after(name{1}))
          failures{end + 1} = sprintf('%s: %s changed', label, name{1});
        end
      end
    end
  end
  if ~isequal(fileread('out.txt'), fileread('binary/expected-columns.txt'))
    failures{end + 1} = 'rerun: out.txt is not the expected columns';
  end
  if ~isempty(failures)
    error('overwrite guard checks failed:\n  %s', strjoin(failures, '\n  '));
  end
  printf('overwrite guard passed\n');
end

% The bytes of every regular file in the folder and its subfolders, by name.
function files = folder_bytes()
  files = containers.Map();
  [~, listing] = system('find . -type f');
  for name = strsplit(strtrim(listing), "\n")
    fid = fopen(name{1}, 'r');
    files(name{1}(3:end)) = fread(fid, Inf, 'uint8=>uint8')';
    fclose(fid);
  end
end
