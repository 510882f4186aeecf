% plenvik_read's wrong calls raise plenvik's argument errors with their exact
% texts, and a failed conversion raises an error with the module's message
% instead of returning nothing.
%
% Runs in a scratch folder holding the examples.
function test_plenvik_read_errors()
  need2 = 'pvk: Need 2 input arguments.';
  notString = 'pvk: Argument(s) must be string(s).';
  notRow = 'pvk: Argument(s) must be row vector(s).';
  truncated = 'pvk: String truncated.';
  valid = {'delimited/instrument.def', 'delimited/log.raw'};
  write_file('unknown.def', "GADGET $X - 0 AS - NONE\nA u - 0 AS - NONE\n");

  cases = {
    'no inputs',                 {},                          need2
    'one input',                 valid(1),                    need2
    'three inputs',              [valid, {'x'}],              need2
    'a number',                  {3.5, valid{2}},             notString
    'a cell array',              {valid{1}, {'a'}},           notString
    'a two-row text',            {['ab'; 'cd'], valid{2}},    notRow
    'a column of characters',    {valid{1}, ['a'; 'b']},      notRow
    'a text with a NUL inside',  {[valid{1} char(0) 'x'], valid{2}}, truncated
    'a missing definition',      {'missing.def', valid{2}}, ...
                                 'plenvik: Error: Cannot open ''missing.def'' for reading.'
    'a missing log',             {valid{1}, 'missing.raw'}, ...
                                 'plenvik: Error: Cannot open ''missing.raw'' for reading.'
    'an unknown instrument',     {'unknown.def', valid{2}}, ...
                                 'plenvik: Error: Unknown Instrument specified in unknown.def.'
  };
  failures = {};
  for k = 1:rows(cases)
    [name, args, expected] = cases{k, :};
    message = '';
    try
      columns = plenvik_read(args{:});
    catch err
      message = err.message;
    end
    % Octave puts the function's name in front of a MEX error's text.
    if ~any(strcmp(message, {expected, ['plenvik_read: ' expected]}))
      failures{end + 1} = sprintf('%s: raised "%s", expected "%s"', name, message, expected);
    end
  end

  message = '';
  try
    [a, b, c] = plenvik_read(valid{:});
  catch err
    message = err.message;
  end
  if isempty(strfind(message, 'Too many output arguments'))
    failures{end + 1} = sprintf('three outputs: raised "%s"', message);
  end

  % One output is enough; the checksum message is a warning, not printed
  % (see test_plenvik_read_messages).
  warning('off', 'backtrace');
  printed = evalc('columns = plenvik_read(''binary/instrument.def'', ''binary/log.raw'');');
  if ~strcmp(printed, "warning: plenvik_read: Error: Checksum mismatch 29 73\n") ...
      || ~isequal(double(columns.checksum_ok'), [1 1 0 1])
    failures{end + 1} = sprintf('binary example: printed "%s"', printed);
  end

  finish_checks(failures, 'plenvik_read error');
end
