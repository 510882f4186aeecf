% write_file(path, bytes): writes the characters of `bytes` to `path` as they
% are, one byte each; shared by the Octave tests to make their fixtures.
function write_file(path, bytes)
  fid = fopen(path, 'w');
  if fid < 0
    error('write_file: cannot open %s', path);
  end
  fwrite(fid, bytes);
  fclose(fid);
end
