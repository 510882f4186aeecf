% The whole trip from a raw log to its columns in Octave's workspace, timed
% inside one Octave session (so that Octave's own start does not count): the
% column text and `load`; the MAT-file and `load`; plenvik_read. Prints one
% line per trip: "NAME SECONDS ROWS".
function octave_trips(program, definition, rawPath, work)
  text = fullfile(work, 'trip.txt');
  mat = fullfile(work, 'trip.mat');
  table = fullfile(work, 'trip-table.txt');

  start = tic;
  run(sprintf('"%s" -q "%s" "%s" "%s" "%s"', program, definition, table, rawPath, text));
  columns = load('-ascii', text);
  report('text+load', toc(start), rows(columns));
  clear columns;

  start = tic;
  run(sprintf('"%s" -q --format=mat "%s" "%s" "%s" "%s"', program, definition, table, ...
              rawPath, mat));
  loaded = load(mat);
  report('mat+load', toc(start), double(loaded.plenvik_info.frames_converted));
  clear loaded;

  start = tic;
  [columns, info] = plenvik_read(definition, rawPath);
  report('plenvik_read', toc(start), info.frames_converted);

  % What no trip can go below, in this session: `load` of the MAT-file alone
  % (Octave's own reading of it), and making arrays of the columns' classes
  % and rows in Octave's memory (which any way into the workspace does,
  % plenvik_read's result included).
  start = tic;
  loaded = load(mat);
  report('load-of-mat-alone', toc(start), double(loaded.plenvik_info.frames_converted));
  clear loaded;
  names = fieldnames(columns);
  classes = cellfun(@(name) class(columns.(name)), names, 'UniformOutput', false);
  clear columns;
  start = tic;
  for k = 1:numel(names)
    if strcmp(classes{k}, 'logical')
      made.(names{k}) = false(info.frames_converted, 1);
    else
      made.(names{k}) = zeros(info.frames_converted, 1, classes{k});
    end
  end
  report('columns-allocated-alone', toc(start), rows(made.(names{1})));
  clear made;
  delete(text);
  delete(mat);
end

function run(command)
  [status, output] = system(command);
  if status ~= 0
    error('%s failed: %s', command, output);
  end
end

function report(name, seconds, rows)
  printf('%s %.3f %d\n', name, seconds, rows);
end
