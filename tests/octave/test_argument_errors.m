% Every argument error of plenvik, raised as an Octave error with its exact
% text, in the order of the checks, and without touching any file.
%
% Runs in a scratch folder holding the examples; the other arguments of each
% wrong call name real files, so that a call that got past its checks would
% show in the folder.
function test_argument_errors()
  need4 = 'pvk: Need 4 input arguments.';
  notString = 'pvk: Argument(s) must be string(s).';
  notRow = 'pvk: Argument(s) must be row vector(s).';
  truncated = 'pvk: String truncated.';

  % Existing table and output files that a wrong call must leave as they are.
  write_file('table.txt', 'table before');
  write_file('columns.txt', 'columns before');
  valid = {'delimited/instrument.def', 'table.txt', 'delimited/log.raw', 'columns.txt'};

  cases = {
    'no inputs',                {},                 need4
    'three inputs',             valid(1:3),         need4
    'five valid texts',         [valid, {'x.txt'}], need4
    'five inputs, last a number', [valid, {5}],     need4
    'a row then a number',      [{['ab'; 'cd'], 7}, valid(3:4)], notRow
    'a number then a row',      [{7, ['ab'; 'cd']}, valid(3:4)], notString
    'a NUL then a number',      [{['a' char(0) 'b'], 7}, valid(3:4)], truncated
  };

  % Each kind of wrong input in each of the four places.
  wrongInputs = {
    'a number',                 3.5,              notString
    'a cell array of texts',    {'a', 'b'},       notString
    'a structure',              struct('p', 'a'), notString
    'the 0x0 empty text',       '',               notRow
    'an empty text of 0 rows',  char(zeros(0, 3)), notRow
    'a two-row text',           ['ab'; 'cd'],     notRow
    'a column of characters',   ['a'; 'b'],       notRow
    'a text with a NUL inside', ['columns.txt' char(0) 'x'], truncated
  };
  for k = 1:rows(wrongInputs)
    for place = 1:4
      args = valid;
      args{place} = wrongInputs{k, 2};
      cases(end + 1, :) = {sprintf('%s as input %d', wrongInputs{k, 1}, place), ...
                           args, wrongInputs{k, 3}};
    end
  end

  failures = {};
  for k = 1:rows(cases)
    [name, args, expected] = cases{k, :};
    before = folder_snapshot();
    message = '';
    try
      plenvik(args{:});
    catch err
      message = err.message;
    end
    % Octave puts the function's name in front of a MEX error's text.
    if ~any(strcmp(message, {expected, ['plenvik: ' expected]}))
      failures{end + 1} = sprintf('%s: raised "%s", expected "%s"', name, message, expected);
    end
    if ~isequal(folder_snapshot(), before)
      failures{end + 1} = sprintf('%s: the call changed the folder', name);
    end
  end

  if ~isempty(failures)
    error('%d of %d argument cases failed:\n  %s', numel(failures), rows(cases), ...
          strjoin(failures, '\n  '));
  end
  printf('%d argument cases passed\n', rows(cases));
end

function write_file(path, text)
  fid = fopen(path, 'w');
  fwrite(fid, text);
  fclose(fid);
end

% Every file below the current folder with its bytes.
function snapshot = folder_snapshot()
  [~, listing] = system('find . -type f | LC_ALL=C sort');
  paths = strsplit(strtrim(listing), "\n");
  snapshot = cell(numel(paths), 2);
  for k = 1:numel(paths)
    fid = fopen(paths{k}, 'r');
    snapshot(k, :) = {paths{k}, fread(fid, Inf, 'uint8=>uint8')'};
    fclose(fid);
  end
end
