% plenvik_read(definition, raw, 'LineEnd', 'lf') ends delimited frames at LF,
% a CR just before it not part of the frame: the example log with its CRs
% removed, and with CR LF and LF mixed, gives the columns that the example
% gives with the default line end; 'crlf' is that default. Wrong pairs raise
% argument errors.
%
% Runs in a scratch folder holding the examples.
function test_line_ends()
  def = 'delimited/instrument.def';
  fid = fopen('delimited/log.raw', 'r');
  crlf = fread(fid, Inf, 'uint8=>char')';
  fclose(fid);
  lf = strrep(crlf, char([13 10]), char(10));
  % Every other line ends in CR LF, the others in LF.
  lines = strsplit(lf, char(10));
  line_ends = {char([13 10]), char(10)};
  mixed = '';
  for k = 1:numel(lines) - 1
    mixed = [mixed lines{k} line_ends{mod(k, 2) + 1}];
  end
  mixed = [mixed lines{end}];
  write_file('lf.raw', lf);
  write_file('mixed.raw', mixed);

  failures = {};
  [expected, expected_info] = plenvik_read(def, 'delimited/log.raw');
  if expected_info.frames_converted < 2
    failures{end + 1} = 'the example gives too few frames to compare';
  end
  [columns, info] = plenvik_read(def, 'delimited/log.raw', 'LineEnd', 'crlf');
  if ~isequaln(columns, expected) || ~isequal(info, expected_info)
    failures{end + 1} = 'LineEnd crlf differs from the default';
  end
  [columns, info] = plenvik_read(def, 'lf.raw', 'LineEnd', 'lf');
  % Values alike; the frames lie elsewhere in a log of other line ends.
  if ~isequaln(rmfield(columns, 'frame_offset'), rmfield(expected, 'frame_offset')) || ...
     info.frames_converted != expected_info.frames_converted
    failures{end + 1} = 'LineEnd lf on the log without CRs differs from the example';
  end
  [columns, info] = plenvik_read(def, 'delimited/log.raw', 'LineEnd', 'lf');
  if ~isequaln(columns, expected) || ~isequal(info, expected_info)
    failures{end + 1} = 'LineEnd lf on the CR LF log differs from the example';
  end
  mixed_columns = plenvik_read(def, 'mixed.raw', 'LineEnd', 'lf');
  if ~isequaln(rmfield(mixed_columns, 'frame_offset'), rmfield(expected, 'frame_offset'))
    failures{end + 1} = 'LineEnd lf on the mixed log differs from the example';
  end
  [columns, info] = plenvik_read(def, 'lf.raw');
  if info.frames_converted != 0
    failures{end + 1} = 'the default line end found frames in the log without CRs';
  end

  cases = {
    'an unknown line end',  {def, 'lf.raw', 'LineEnd', 'cr'}, 'pvk: Unknown line end ''cr'' (crlf or lf).'
    'an unknown option',    {def, 'lf.raw', 'Threads', 'lf'}, 'pvk: Unknown option ''Threads'' (LineEnd).'
    'a number as the value', {def, 'lf.raw', 'LineEnd', 1},   'pvk: Argument(s) must be string(s).'
  };
  for k = 1:rows(cases)
    [name, args, wanted] = cases{k, :};
    message = '';
    try
      plenvik_read(args{:});
    catch err
      message = err.message;
    end
    if ~any(strcmp(message, {wanted, ['plenvik_read: ' wanted]}))
      failures{end + 1} = sprintf('%s: raised "%s", expected "%s"', name, message, wanted);
    end
  end

  finish_checks(failures, 'line end');
end
