// An HDF5 identifier owned by the code that opened it, for the few places
// that reach below matio and netCDF-C to HDF5 itself.
#pragma once

#include <hdf5.h>

#include <utility>

namespace plenvik {

// Closed by its own close function (H5Dclose, H5Sclose, ...) when it goes
// away, unless released; a negative identifier, HDF5's failure, is not.
class Hdf5Id {
 public:
  Hdf5Id(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  ~Hdf5Id() {
    if (id_ >= 0) close_(id_);
  }
  Hdf5Id(const Hdf5Id&) = delete;
  Hdf5Id& operator=(const Hdf5Id&) = delete;

  hid_t get() const { return id_; }
  bool valid() const { return id_ >= 0; }
  // The identifier, no longer closed here.
  hid_t release() { return std::exchange(id_, -1); }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

}  // namespace plenvik
