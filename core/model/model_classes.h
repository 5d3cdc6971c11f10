// The model classes by name, for interfaces that pass them by pointer, and the shared lists in
// which the model hands them out.
#pragma once

#include <memory>
#include <vector>

class KestrunContext;
class KestrunObject;
class DBKestrunObject;
class KSItem;
class KSEmail;
class KSList;
class KSAccountList;
class KSContact;
class KSAutoSwipe;
class KSConvoItem;

// A shared vector of shared objects of one class; null where an operation does not apply.
template <class T>
using KSObjects = std::shared_ptr<std::vector<std::shared_ptr<T>>>;
// What a live query's fetch function returns: never null, in the order of the fetch.
using KSQueryRows = KSObjects<KestrunObject>;
