// The rows of an array along its last axis, whatever its strides: the
// batched transforms visit each row once, in memory order of the outer axes.
#pragma once

#include <pybind11/numpy.h>

#include <cstddef>
#include <vector>

namespace halvozeb {

namespace py = pybind11;

class Rows {
 public:
  explicit Rows(const py::array& array)
      : base_(static_cast<char*>(const_cast<void*>(array.data()))),
        length_(array.ndim() ? array.shape(array.ndim() - 1) : 1),
        step_(array.ndim() ? array.strides(array.ndim() - 1) : 0) {
    for (py::ssize_t d = 0; d + 1 < array.ndim(); ++d) {
      shape_.push_back(array.shape(d));
      strides_.push_back(array.strides(d));
    }
    count_ = 1;
    for (auto extent : shape_) count_ *= extent;
  }

  py::ssize_t count() const { return count_; }
  py::ssize_t length() const { return length_; }
  // The distance in bytes between neighbours in a row.
  py::ssize_t step() const { return step_; }

  // Calls visit(row start) for every row, rows first..first+count-1 in the
  // order of a C-contiguous walk over the outer axes.
  template <class Visit>
  void each(py::ssize_t first, py::ssize_t count, Visit&& visit) const {
    if (count <= 0) return;
    std::vector<py::ssize_t> index(shape_.size(), 0);
    py::ssize_t rest = first;
    for (std::size_t d = shape_.size(); d-- > 0;) {
      index[d] = rest % shape_[d];
      rest /= shape_[d];
    }
    for (py::ssize_t r = 0; r < count; ++r) {
      char* row = base_;
      for (std::size_t d = 0; d < shape_.size(); ++d) row += index[d] * strides_[d];
      visit(row);
      for (std::size_t d = shape_.size(); d-- > 0;) {
        if (++index[d] < shape_[d]) break;
        index[d] = 0;
      }
    }
  }

 private:
  char* base_;
  py::ssize_t length_;
  py::ssize_t step_;
  std::vector<py::ssize_t> shape_;
  std::vector<py::ssize_t> strides_;
  py::ssize_t count_ = 1;
};

}  // namespace halvozeb
