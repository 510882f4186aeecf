% plenvik_read gives the module's messages of a conversion that succeeds as
% warnings with identifiers, the first few one by one and the rest counted in
% one more, and keeps them in info.messages and info.message_count; record
% names that are keywords become valid field names.
%
% Runs in a scratch folder holding the examples.
function test_plenvik_read_messages()
  failures = {};
  % Octave puts the function's name in front of a MEX warning's text; without
  % the backtrace, each warning is one line.
  warning('off', 'backtrace');
  prefix = 'plenvik_read: ';
  example = {'binary/instrument.def', 'binary/log.raw'};
  mismatch = 'Error: Checksum mismatch 29 73';

  % One checksum message: one warning, with its identifier.
  lastwarn('');
  printed = evalc('[columns, info] = plenvik_read(example{:});');
  [message, id] = lastwarn();
  if ~strcmp(id, 'plenvik:checksum') || ~strcmp(message, [prefix mismatch])
    failures{end + 1} = sprintf('binary example: last warning %s "%s"', id, message);
  end
  if ~strcmp(printed, ['warning: ' prefix mismatch "\n"])
    failures{end + 1} = sprintf('binary example printed "%s"', printed);
  end
  if ~isequal(info.messages, {mismatch}) || info.message_count ~= 1
    failures{end + 1} = 'binary example: info.messages or info.message_count';
  end

  % Switched off by its identifier, it is not shown; info still has it.
  warning('off', 'plenvik:checksum');
  lastwarn('');
  printed = evalc('[columns, info] = plenvik_read(example{:});');
  warning('on', 'plenvik:checksum');
  if ~isempty(printed) || ~isempty(lastwarn()) || info.message_count ~= 1
    failures{end + 1} = sprintf('warning off: printed "%s"', printed);
  end

  % Made an error by its identifier, it raises one, and nothing leaks.
  warning('error', 'plenvik:checksum');
  id = '';
  try
    columns = plenvik_read(example{:});
  catch err
    id = err.identifier;
  end
  warning('on', 'plenvik:checksum');
  if ~strcmp(id, 'plenvik:checksum')
    failures{end + 1} = sprintf('warning as error: raised "%s"', id);
  end

  % A checksum wrong in every one of 500 frames: ten warnings and one that
  % counts the other 490; info keeps the first 100 and counts all.
  write_file('bad.def', "INSTRUMENT HD - 2 AS - NONE\nA u - 2 BU - NONE\nCHECK SUM - 1 BU - NONE\n");
  write_file('bad.raw', repmat(char([72 68 0 1 1]), 1, 500));
  printed = evalc('[columns, info] = plenvik_read(''bad.def'', ''bad.raw'');');
  shown = strsplit(strtrim(printed), "\n");
  if numel(shown) ~= 11 || ~strncmp(shown{1}, ['warning: ' prefix 'Error: Checksum mismatch'], 47) ...
      || isempty(strfind(shown{11}, '490 more checksum messages'))
    failures{end + 1} = sprintf('500 mismatches printed:\n%s', printed);
  end
  if numel(info.messages) ~= 100 || info.message_count ~= 500 || info.checksum_mismatches ~= 500
    failures{end + 1} = sprintf('500 mismatches: %d kept, %d counted', numel(info.messages), ...
                                info.message_count);
  end

  % A definition line mended: a long token cut, reported as a definition
  % warning; names that are keywords get the prefix x.
  write_file('mended.def', ["VLF_INSTRUMENT $X - 0 AS - NONE\n" ...
                            "end degrees_celsius_air - 0 AS - NONE\nfor u - 0 AS - NONE\n"]);
  write_file('mended.raw', "$X,1.5,2\r\n");
  lastwarn('');
  evalc('[columns, info] = plenvik_read(''mended.def'', ''mended.raw'');');
  [message, id] = lastwarn();
  expected = 'plenvik: Error: Token longer than 15 characters in definition line 2.';
  if ~strcmp(id, 'plenvik:definition') || ~strcmp(message, [prefix expected])
    failures{end + 1} = sprintf('long token: last warning %s "%s"', id, message);
  end
  if ~isequal(fieldnames(columns)', {'xend', 'xfor', 'frame_offset'}) || columns.xend ~= 1.5 || ...
     columns.xfor ~= 2
    failures{end + 1} = sprintf('keywords: fields %s', strjoin(fieldnames(columns)', ' '));
  end
  if ~strcmp(strtrim(char(info.units)(1, :)), 'degrees_celsius')
    failures{end + 1} = sprintf('long token: unit "%s"', char(info.units)(1, :));
  end

  % No message: no warning, an empty list.
  lastwarn('');
  [columns, info] = plenvik_read('delimited/instrument.def', 'delimited/log.raw');
  if ~isempty(lastwarn()) || ~isempty(info.messages) || info.message_count ~= 0
    failures{end + 1} = 'delimited example: messages';
  end

  finish_checks(failures, 'plenvik_read message');
end
