#pragma once
// A scene-graph misuse: a named exception with a reason ("InvalidOperation", "IndexOutOfBounds",
// "NotRelated", "FileNotFound", "FileInvalid", ...). The view catches them at the frame boundary.
#include <stdexcept>
#include <string>

class SPException : public std::runtime_error {
public:
    SPException(std::string name, const std::string& reason) : std::runtime_error(reason), name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    std::string reason() const { return what(); }

    [[noreturn]] static void raise(const std::string& name, const std::string& reason) { throw SPException(name, reason); }

private:
    std::string name_;
};
