/*
 * Compares the calling thread with the recorded owner: ordinary use throws on a mismatch, while
 * deallocation, which has no caller to raise to, only reports.
 */
#include "python/frame/thread_binding.h"

#include <stdexcept>

namespace vezuzo::python::frame {

unsigned long current_thread_id() { return PyThread_get_thread_ident(); }

void check_thread(unsigned long owner, std::string_view type_path) {
  if (current_thread_id() == owner) return;
  throw std::logic_error(std::string(type_path) + " is unsendable, but sent to another thread");
}

void report_foreign_drop(unsigned long owner, std::string_view type_path) {
  if (current_thread_id() == owner) return;
  std::string text = std::string(type_path) + " is unsendable, but is being dropped on another thread";
  PyErr_SetString(PyExc_RuntimeError, text.c_str());
  // Prints the error and clears it, so deallocation goes on with none set.
  PyErr_WriteUnraisable(nullptr);
}

}  // namespace vezuzo::python::frame
