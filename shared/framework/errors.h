#pragma once
#include <stdexcept>
#include <string>

namespace framework {

// The "nil object" failure: code went on to use an object it did not get (a file, a stream,
// a network interface). Nothing in the program catches it; the application object reports it.
class NilObjectException : public std::runtime_error {
public:
    explicit NilObjectException(const std::string& what) : std::runtime_error(what) {}
};

[[noreturn]] inline void throwNilObject(const char* what) { throw NilObjectException(what); }

} // namespace framework
