% The netCDF file of `plenvik --format=netcdf`, read with the netcdf
% package's ncread, holds each variable of the MAT-file of the same
% conversion read with load: the same names, values (NaN where NaN) and
% units, for both examples.
%
% The classes differ where Octave reads one of the files its own way: load
% of a 7.3 MAT-file gives single columns as double and logical ones as uint8
% (Octave 7.3), while ncread keeps the netCDF type: single stays single and
% the byte checksum_ok is int8. Values are compared as doubles, and each
% ncread class is checked against the netCDF type.
%
% Runs in a scratch folder holding copies of the examples; the command line
% is in the environment variable PLENVIK_PROGRAM (empty: this build writes no
% netCDF file or no MAT-file, and the test says so and passes).
function test_netcdf_ncread()
  program = getenv('PLENVIK_PROGRAM');
  if isempty(program)
    printf('SKIP: this build writes no netCDF file or no MAT-file\n');
    return;
  end
  try
    pkg load netcdf
  catch err
    printf('SKIP: no netcdf package for Octave (Debian: octave-netcdf): %s\n', err.message);
    return;
  end

  % The class ncread gives to each variable of the examples.
  ncread_classes = struct('DEPTH', 'uint16', 'WATER_TEMP', 'single', 'PITCH', 'int16', ...
                          'PING_COUNT', 'uint32', 'PRESSURE', 'double', 'checksum_ok', 'int8', ...
                          'frame_offset', 'uint64', 'WIND_SPEED', 'double', ...
                          'WIND_DIR', 'double', 'AIR_TEMP', 'double', 'RAIN_COUNT', 'double');
  failures = {};
  for example = {'binary', 'delimited'}
    kind = example{1};
    def = [kind '/instrument.def'];
    raw = [kind '/log.raw'];
    mat = [kind '.mat'];
    nc = [kind '.nc'];
    for output = {{'mat', mat}, {'netcdf', nc}}
      [format, path] = output{1}{:};
      [status, text] = system(sprintf('"%s" -q --format=%s %s %s-%s-table.txt %s %s', ...
                                      program, format, def, kind, format, raw, path));
      if status ~= 0
        error('%s: --format=%s failed: %s', kind, format, text);
      end
    end

    loaded = load(mat);
    info = loaded.plenvik_info;
    mat_names = setdiff(fieldnames(loaded), {'plenvik_info'});
    file = ncinfo(nc);
    nc_names = {file.Variables.Name};
    if ~isequal(sort(nc_names(:)), sort(mat_names(:)))
      failures{end + 1} = sprintf('%s: netCDF variables %s, MAT variables %s', kind, ...
                                  strjoin(nc_names, ' '), strjoin(mat_names', ' '));
    end

    for k = 1:numel(nc_names)
      name = nc_names{k};
      if ~isfield(loaded, name)
        continue;
      end
      got = ncread(nc, name);
      expected = loaded.(name);
      if ~isfield(ncread_classes, name) || ~strcmp(class(got), ncread_classes.(name))
        failures{end + 1} = sprintf('%s: ncread gives %s as %s', kind, name, class(got));
      end
      if ~isequal(size(got), size(expected)) || ~isequaln(double(got), double(expected))
        failures{end + 1} = sprintf('%s: %s is %s by ncread, %s by load', kind, name, ...
                                    mat2str(double(got)), mat2str(double(expected)));
      end
    end

    % Each column's units are its record's, as in plenvik_info.
    variables = cellstr(char(info.variables));
    units = cellstr(char(info.units));
    for k = 1:numel(variables)
      got = ncreadatt(nc, variables{k}, 'units');
      if ~strcmp(got, units{k})
        failures{end + 1} = sprintf('%s: %s has units "%s", plenvik_info "%s"', kind, ...
                                    variables{k}, got, units{k});
      end
    end
    if ~strcmp(ncreadatt(nc, '/', 'Conventions'), 'CF-1.10')
      failures{end + 1} = sprintf('%s: Conventions "%s"', kind, ncreadatt(nc, '/', 'Conventions'));
    end
  end

  if ~isempty(failures)
    error('ncread checks failed:\n  %s', strjoin(failures, '\n  '));
  end
  printf('ncread of the netCDF files gives the MAT-files'' variables\n');
end
