#pragma once
// Instances bound to the thread that created them. Using one from another
// thread is an internal failure (the panic exception) with the text "{type
// path} is unsendable, but sent to another thread". Dropping one on another
// thread reports RuntimeError "{type path} is unsendable, but is being
// dropped on another thread" as unraisable, and still releases the record:
// nothing is leaked.

#include <string>
#include <string_view>

#include "python/py.h"

namespace vezuzo::python::frame {

unsigned long current_thread_id();

// Throws (becoming the panic exception) when called off the owner thread.
void check_thread(unsigned long owner, std::string_view type_path);

// For deallocation: reports the foreign drop when off the owner thread.
void report_foreign_drop(unsigned long owner, std::string_view type_path);

}  // namespace vezuzo::python::frame
