% The delimited benchmark conversion as an Octave user would write it: split
% the log into lines, keep the frames, split them at commas, write each value
% that reads as zero as 0.0 and every other value as it stands.
function octave_delimited(rawPath, outPath)
  header = '$WXDAT';
  lines = strsplit(fileread(rawPath), "\r\n");
  % The last piece has no CR LF after it and so is no frame.
  lines = lines(1:end - 1);
  frames = lines(strncmp(lines, header, numel(header)));
  frames = frames(cellfun(@isempty, regexp(frames, '[ \t]', 'once')));
  fields = regexp(frames, ',', 'split');
  fields = fields(cellfun(@numel, fields) == 9);
  fields = vertcat(fields{:});
  fields = fields(:, 2:end);
  values = str2double(fields);
  fields(values == 0 | isnan(values) & ~strncmpi(fields, 'nan', 3)) = {'0.0'};
  out = fopen(outPath, 'w');
  fprintf(out, '%s %s %s %s %s %s %s %s\r\n', fields'{:});
  fclose(out);
end
