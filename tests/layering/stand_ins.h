// A check that the tests use the application's own classes: a test file that defines a class (or
// struct) named like one the application declares at the top of a header under app/ is a stand-in
// that outlived the class it stood for, or hides the real one from the tests that include both.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrun_test {

// Every class defined under `root`/tests with the name of a class defined at namespace level in a
// header under `root`/app, as "<test file>:<line>: defines <name>, a class of <header>".
// Forward declarations are not definitions; nested and indented classes of the application's
// headers are not counted (their names are their outer class's business).
std::vector<std::string> stand_in_classes(const std::filesystem::path& root);

}  // namespace kestrun_test
