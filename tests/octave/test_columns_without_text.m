% The outputs without text: the MAT-file of `plenvik --format=mat` (when the
% program is given) and plenvik_read's struct hold, for each column, the
% values of the column text, with the column's class and name; checked on the
% examples and on random logs of both kinds.
%
% Runs in a scratch folder holding copies of the examples; the command line is
% in the environment variable PLENVIK_PROGRAM (empty: no MAT-file output).
function test_columns_without_text()
  program = getenv('PLENVIK_PROGRAM');
  rand('seed', 42);
  known = containers.Map();
  cases = {
    'delimited/instrument.def', 'delimited/log.raw', 'delimited', ...
      {'WIND_SPEED', 'WIND_DIR', 'AIR_TEMP', 'PRESSURE', 'RAIN_COUNT'}, repmat({'double'}, 1, 5)
    'binary/instrument.def', 'binary/log.raw', 'binary', ...
      {'DEPTH', 'WATER_TEMP', 'PITCH', 'PING_COUNT', 'PRESSURE'}, ...
      {'uint16', 'single', 'int16', 'uint32', 'double'}
    'little-endian/instrument.def', 'little-endian/log.raw', 'binary', ...
      {'TIME', 'STATUS', 'TILT', 'PACKETS', 'WATER_TEMP', 'PRESSURE', 'TRIM'}, ...
      {'uint64', 'uint8', 'int16', 'uint32', 'single', 'double', 'int8'}
  };
  [def, raw] = random_binary_log('random-binary');
  cases(end + 1, :) = {def, raw, 'binary', {'A', 'B', 'C', 'D', 'E', 'F', 'G'}, ...
                       {'int16', 'uint16', 'int32', 'uint32', 'single', 'double', 'double'}};
  [def, raw, expected, known] = random_delimited_log('random-delimited');
  cases(end + 1, :) = {def, raw, 'delimited', {'A', 'A_2', 'x1B'}, repmat({'double'}, 1, 3)};

  failures = {};
  for k = 1:rows(cases)
    [def, raw, kind, names, classes] = cases{k, :};
    label = sprintf('%s (%s)', raw, kind);
    text_path = sprintf('case%d.txt', k);
    [status, output] = system(sprintf('"%s" %s table%d.txt %s %s', program_or_default(program), ...
                                      def, k, raw, text_path));
    assert(status == 0, output);
    tokens = text_tokens(text_path);
    if k == 5
      failures = [failures, check_tokens_are_expected(label, tokens, expected)];
    end

    [columns, info] = plenvik_read(def, raw);
    failures = [failures, check_columns(['plenvik_read ' label], columns, info, tokens, kind, ...
                                        names, classes, known)];
    if ~isempty(program)
      mat_path = sprintf('case%d.mat', k);
      [status, output] = system(sprintf('"%s" --format=mat %s mat-table%d.txt %s %s', program, ...
                                        def, k, raw, mat_path));
      if status ~= 0
        failures{end + 1} = sprintf('%s: --format=mat failed: %s', label, output);
        continue;
      end
      if ~isequal(fileread(sprintf('mat-table%d.txt', k)), fileread(sprintf('table%d.txt', k)))
        failures{end + 1} = sprintf('%s: the table files differ', label);
      end
      loaded = load(mat_path);
      mat_columns = rmfield(loaded, 'plenvik_info');
      % Octave 7.3 reads a 7.3 file's single arrays as double (the values stay
      % the same) and its logical arrays as uint8.
      mat_classes = strrep(classes, 'single', 'double');
      failures = [failures, check_columns(['MAT-file ' label], mat_columns, ...
                                          loaded.plenvik_info, tokens, kind, names, ...
                                          mat_classes, known)];
      if ~isequal(fieldnames(mat_columns), sort(fieldnames(columns)))
        failures{end + 1} = sprintf('%s: MAT variables %s', label, ...
                                    strjoin(fieldnames(mat_columns)', ' '));
      end
    end
  end
  if ~isempty(failures)
    error('checks failed:\n  %s', strjoin(failures, '\n  '));
  end
  printf('columns without text passed\n');
end

function program = program_or_default(program)
  if isempty(program)
    program = getenv('PLENVIK_TEXT_PROGRAM');
  end
end

% The tokens of each line of a column file.
function tokens = text_tokens(path)
  lines = strsplit(fileread(path), "\r\n");
  lines = lines(~cellfun(@isempty, lines));
  tokens = cellfun(@(line) strsplit(strtrim(line), ' '), lines, 'UniformOutput', false);
end

function failures = check_columns(label, columns, info, tokens, kind, names, classes, known)
  failures = {};
  if ~isequal(char(info.complete), char(1)) && ~isequal(double(info.complete), 1)
    failures{end + 1} = sprintf('%s: not complete', label);
  end
  if ~strcmp(char(info.instrument), kind)
    failures{end + 1} = sprintf('%s: instrument %s', label, char(info.instrument));
  end
  variables = cellstr(char(info.variables))';
  if ~isequal(variables, names)
    failures{end + 1} = sprintf('%s: variables %s', label, strjoin(variables, ' '));
  end
  if double(info.frames_converted) ~= numel(tokens)
    failures{end + 1} = sprintf('%s: frames_converted %d', label, double(info.frames_converted));
  end
  for c = 1:numel(names)
    name = names{c};
    if ~isfield(columns, name)
      failures{end + 1} = sprintf('%s: no column %s', label, name);
      continue;
    end
    values = columns.(name);
    if ~strcmp(class(values), classes{c}) || ~isequal(size(values), [numel(tokens), 1])
      failures{end + 1} = sprintf('%s: %s is %s of %s', label, name, class(values), ...
                                  mat2str(size(values)));
      continue;
    end
    for r = 1:numel(tokens)
      token = tokens{r}{c};
      if ~same_value(values(r), token, kind, known)
        failures{end + 1} = sprintf('%s: %s row %d is %s, the text has %s', label, name, r, ...
                                    num2str(double(values(r)), 17), token);
        break;
      end
    end
  end
  has_checksum = double(info.has_checksum) ~= 0;
  if has_checksum ~= isfield(columns, 'checksum_ok')
    failures{end + 1} = sprintf('%s: checksum_ok present: %d', label, isfield(columns, 'checksum_ok'));
  elseif has_checksum
    verdicts = double(columns.checksum_ok);
    if numel(verdicts) ~= numel(tokens) || sum(verdicts == 0) ~= double(info.checksum_mismatches)
      failures{end + 1} = sprintf('%s: %d verdicts, %d mismatches', label, numel(verdicts), ...
                                  sum(verdicts == 0));
    end
  end
end

% A value printed with the text's own format gives the text's token: the
% record's C format for binary values ("%f" for floats), the number itself
% for delimited fields; "0.0" stands for 0.
function same = same_value(value, token, kind, known)
  if strcmp(token, '0.0')
    % A zero, or a delimited field without a number, which is missing.
    same = value == 0 || (isnan(value) && strcmp(kind, 'delimited'));
  elseif isnan(value) && strcmp(kind, 'binary')
    same = any(strcmp(token, {'nan', '-nan'}));
  elseif strcmp(kind, 'binary')
    if isinteger(value) && intmin(class(value)) == 0
      % '%d' prints the largest uint64 values in exponent form.
      printed = sprintf('%u', value);
    elseif isinteger(value)
      printed = sprintf('%d', value);
    else
      printed = lower(sprintf('%f', double(value)));
    end
    same = strcmp(printed, token);
  elseif isKey(known, token)
    same = isequaln(double(value), known(token));
  else
    same = double(value) == str2double(token);
  end
end

% Binary frames of every type, a field that is not decoded and a checksum
% byte that is sometimes wrong, with junk between the frames.
function [def, raw] = random_binary_log(name)
  def = [name '.def'];
  raw = [name '.raw'];
  write_bytes(def, sprintf(['INSTRUMENT HD - 2 AS - NONE\nA u - 2 BS - NONE\n' ...
                            'B u - 2 BU - NONE\nC u - 4 BS - NONE\nD u - 4 BU - NONE\n' ...
                            'E u - 4 BF - NONE\nF u - 8 BD - NONE\nG u - 3 BU - NONE\n' ...
                            'CHECK SUM - 1 BU - NONE\n']));
  bytes = uint8([]);
  for frame = 1:500
    body = uint8(randi([0 255], 1, 27));
    body(1:2) = uint8('HD');
    if rand() < 0.3  % ordinary numbers as well as random bit patterns
      body(19:26) = fliplr(typecast(randn() * 1000, 'uint8'));
      body(15:18) = fliplr(typecast(single(randn()), 'uint8'));
    end
    sum_byte = mod(256 - mod(sum(double(body)), 256), 256);
    if rand() < 0.2
      sum_byte = mod(sum_byte + 1, 256);
    end
    bytes = [bytes, uint8(randi([0 255], 1, randi([0 3]))), body, uint8(sum_byte)];
  end
  write_bytes(raw, bytes);
end

% Delimited frames of awkward field texts whose values are known; some frames
% have a wrong number of fields.
function [def, raw, expected, known] = random_delimited_log(name)
  def = [name '.def'];
  raw = [name '.raw'];
  write_bytes(def, sprintf(['VLF_INSTRUMENT $X - 0 AS - NONE\nA u - 0 AS - NONE\n' ...
                            'A u - 0 AS - NONE\n1B u - 0 AS - NONE\n']));
  texts = {'0', '-0', '7x', 'abc', '1e-400', '0x1p-3', 'inf', '-Infinity', 'nan', ...
           '-.5e-3x', '1e', '.', '12.5', '-3', '0x', '1e400', '0x1A'};
  values = [0, 0, 7, 0, 0, 0.125, Inf, -Inf, NaN, -0.0005, 1, 0, 12.5, -3, 0, Inf, 26];
  known = containers.Map(texts, num2cell(values));
  text = '';
  expected = {};
  for frame = 1:400
    count = 3;
    if rand() < 0.1
      count = 2;
    end
    picks = randi(numel(texts), 1, count);
    text = [text, '$X', sprintf(',%s', texts{picks}), "\r\n"];
    if count == 3
      expected{end + 1} = {texts(picks), values(picks)};
    end
  end
  write_bytes(raw, text);
end

% The text gives each field's own text, or "0.0" where its value is 0.
function failures = check_tokens_are_expected(label, tokens, expected)
  failures = {};
  if numel(tokens) ~= numel(expected)
    failures{end + 1} = sprintf('%s: %d lines, %d expected', label, numel(tokens), numel(expected));
    return;
  end
  for r = 1:numel(tokens)
    [texts, values] = expected{r}{:};
    wanted = texts;
    wanted(values == 0) = {'0.0'};
    if ~isequal(tokens{r}, wanted)
      failures{end + 1} = sprintf('%s: line %d is %s', label, r, strjoin(tokens{r}, ' '));
      return;
    end
  end
end

function write_bytes(path, bytes)
  fid = fopen(path, 'wb');
  fwrite(fid, bytes, 'uint8');
  fclose(fid);
end
