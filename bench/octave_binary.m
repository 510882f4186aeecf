% The binary benchmark conversion as an Octave user would write it: frames
% lie back to back from the start of the log, so each field is one strided
% fread with a big-endian type; then one fprintf of the whole matrix.
function octave_binary(rawPath, outPath)
  frameLength = 32;
  info = dir(rawPath);
  % Every frame whose bytes all lie in the log is converted.
  count = floor(info.bytes / frameLength);
  fid = fopen(rawPath, 'r', 'ieee-be');
  field = @(offset, type) readField(fid, offset, type, count, frameLength);
  roll = field(6, 'int16');
  heading = field(8, 'uint16');
  depth = field(10, 'int32');
  ticks = field(14, 'uint32');
  temperature = field(18, 'single');
  pressure = field(22, 'double');
  fseek(fid, 0, 'bof');
  bytes = fread(fid, [frameLength, count], 'uint8=>double');
  fclose(fid);
  bad = find(mod(sum(bytes, 1), 256) ~= 0);
  for frame = bad
    received = bytes(frameLength, frame);
    computed = mod(-sum(bytes(1:frameLength - 1, frame)), 256);
    printf('Error: Checksum mismatch %x %x\n', computed, received);
  end
  out = fopen(outPath, 'w');
  fprintf(out, '%d %d %d %d %f %f 0.0 \r\n', [roll, heading, depth, ticks, temperature, pressure]');
  fclose(out);
end

function values = readField(fid, offset, type, count, frameLength)
  fseek(fid, offset, 'bof');
  width = struct('int16', 2, 'uint16', 2, 'int32', 4, 'uint32', 4, 'single', 4, 'double', 8).(type);
  values = fread(fid, count, [type '=>double'], frameLength - width);
end
