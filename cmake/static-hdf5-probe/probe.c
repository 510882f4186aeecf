/* What the MAT-file module reaches of matio and HDF5: a v7.3 file, which
   pulls in matio's HDF5 half, and HDF5 called directly. */
#include <hdf5.h>
#include <matio.h>

int probe(const char* path) {
  H5dont_atexit();
  mat_t* mat = Mat_CreateVer(path, NULL, MAT_FT_MAT73);
  if (mat == NULL) return 1;
  return Mat_Close(mat) + (H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE) < 0);
}
