% plenvik_read and plenvik warn where the command line warns, each warning
% with the identifier of its kind: a log whose lines end in LF alone, a
% header that holds the delimiter, a definition line passed over for a tab,
% a checksum that does not match.
%
% Runs in a scratch folder holding the examples.
function test_warnings()
  failures = {};
  warning('off', 'backtrace');
  write_file('lf.raw', strrep(fileread('delimited/log.raw'), "\r\n", "\n"));
  write_file('comma.def', "VLF_INSTRUMENT $WX,MDA - 0 AS - NONE\nVALUE v - 0 AS - NONE\n");
  write_file('comma.raw', "$WX,MDA,1\r\n");
  write_file('tab.def', ["VLF_INSTRUMENT $X - 0 AS - NONE\nA\tu - 0 AS - NONE\n" ...
                         "B u - 0 AS - NONE\n"]);
  write_file('tab.raw', "$X,1,2\r\n");
  % function, definition, raw, identifier, the warning's text (after the
  % function's name) or the start of it
  cases = {
    'plenvik_read', 'delimited/instrument.def', 'lf.raw', 'plenvik:lineEnd', ...
      ['plenvik: no frame converted: no frame header in ''lf.raw'' has CR LF after it, and ' ...
       'the log''s lines seem to end in LF alone; ' ...
       'plenvik_read(DEFINITION, RAW, ''LineEnd'', ''lf'') reads such logs']
    'plenvik', 'delimited/instrument.def', 'lf.raw', 'plenvik:lineEnd', ...
      'plenvik: no frame converted: no frame header in ''lf.raw'' has CR LF after it'
    'plenvik_read', 'comma.def', 'comma.raw', 'plenvik:definition', ...
      ['plenvik: comma.def:1: warning: the frame header text ''$WX,MDA'' holds the delimiter ' ...
       ''','', so every frame has 1 field more than the definition lists and none converts']
    'plenvik_read', 'tab.def', 'tab.raw', 'plenvik:definition', ...
      ['plenvik: tab.def:2: warning: line ends in the field kind NONE but has only 6 of the 7 ' ...
       'blank-separated tokens (tabs do not separate tokens), so it is passed over; every ' ...
       'frame then has one field more than the definition lists']
    'plenvik', 'tab.def', 'tab.raw', 'plenvik:definition', 'plenvik: tab.def:2: warning: '
    'plenvik_read', 'binary/instrument.def', 'binary/log.raw', 'plenvik:checksum', ...
      'Error: Checksum mismatch 29 73'
  };
  for row = 1:rows(cases)
    [name, definition, raw, expectedId, expectedText] = cases{row, :};
    lastwarn('');
    if strcmp(name, 'plenvik')
      evalc('plenvik(definition, ''out.table'', raw, ''out.txt'');');
    else
      evalc('plenvik_read(definition, raw);');
    end
    [message, id] = lastwarn();
    expected = [name ': ' expectedText];
    if ~strcmp(id, expectedId) || ~strncmp(message, expected, numel(expected))
      failures{end + 1} = sprintf('%s %s %s: warning %s "%s"', name, definition, raw, id, message);
    end
  end
  finish_checks(failures, 'warning');
end
