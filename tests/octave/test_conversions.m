% Real conversions of the example instruments through plenvik, whose column
% files Octave loads as numeric matrices; and a call that asks for an output.
%
% Runs in a scratch folder holding copies of the examples.
function test_conversions()
  examples = {
    'delimited', [3.2   271  14.5 1013.2 0
                  0     0    -1.5 1012.9 2
                  4.75  265  0    1012.8 3
                  6.2   255  13.7 1012.5 4]
    'binary',    [1000  -12.5 -100   1          1013.25
                  1250  3.75  250    2          1013.5
                  65535 NaN   -32768 4294967295 0
                  42    0.001 7      4          25e9]
    'little-endian', [1700000000000000     1   -150   1          12.5  101325   -3
                      1700000000250000     129 32767  2          -1.75 101330.5 127
                      1700000000500000     255 -32768 4294967295 NaN   -0       -128
                      18446744073709551615 0   0      3          0     0        0]
  };
  failures = {};
  for k = 1:rows(examples)
    [example, expected] = examples{k, :};
    [table, columns] = output_paths(example, 'call');
    plenvik([example '/instrument.def'], table, [example '/log.raw'], columns);
    failures = [failures, check_outputs(example, table, columns, expected)];
  end

  % Asking for an output value is refused before anything is converted:
  % neither file is created.
  [example, expected] = examples{1, :};
  [table, columns] = output_paths(example, 'asking-for-output');
  message = '';
  try
    x = plenvik([example '/instrument.def'], table, [example '/log.raw'], columns);
  catch err
    message = err.message;
  end
  if isempty(strfind(message, 'pvk: Too many output arguments.')) || exist('x', 'var')
    failures{end + 1} = sprintf('asking for an output: raised "%s"', message);
  end
  if exist(table, 'file') || exist(columns, 'file')
    failures{end + 1} = 'asking for an output: a file was written';
  end

  if ~isempty(failures)
    error('conversion checks failed:\n  %s', strjoin(failures, '\n  '));
  end
  printf('conversions passed\n');
end

function [table, columns] = output_paths(example, call)
  table = sprintf('%s-%s-table.txt', call, example);
  columns = sprintf('%s-%s-columns.txt', call, example);
end

% The column file loads as the expected matrix, and the column and table files
% hold exactly the example's expected bytes.
function failures = check_outputs(example, table, columns, expected)
  failures = {};
  try
    loaded = load('-ascii', columns);
    if ~isnumeric(loaded) || ~isequaln(loaded, expected)
      failures{end + 1} = sprintf('%s loaded as %s', columns, mat2str(loaded));
    end
  catch err
    failures{end + 1} = sprintf('%s does not load: %s', columns, err.message);
  end
  pairs = {columns, [example '/expected-columns.txt']
           table,   [example '/expected-table.txt']};
  for k = 1:rows(pairs)
    if ~isequal(file_bytes(pairs{k, 1}), file_bytes(pairs{k, 2}))
      failures{end + 1} = sprintf('%s differs from %s', pairs{k, :});
    end
  end
end

function bytes = file_bytes(path)
  bytes = [];
  fid = fopen(path, 'r');
  if fid >= 0
    bytes = fread(fid, Inf, 'uint8=>uint8')';
    fclose(fid);
  end
end
