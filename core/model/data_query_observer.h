// What a live query reports to: the observer of one query's rows, which the application
// implements to follow a list as it changes (core/model/data_query.h runs the query).
//
// Threads: the consumer center calls an observer under its own mutex, the first time on the thread
// that registers the query and afterwards on the core thread; an observer must not call back
// into the consumer center.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/model/change_set.h"
#include "core/model/model_classes.h"

namespace libkestrun {

// Receives one query's results. Every call names the query.
template <class T>
class DataQueryObserver {
 public:
  virtual ~DataQueryObserver() = default;
  // The complete new rows; the vector belongs to the query and stays valid until the query's
  // next change.
  virtual void set_results(const std::string& name, const std::vector<T>& rows) = 0;
  virtual void begin_changes(const std::string& name) = 0;
  // One row that left, entered or changed; an index of -1 means none.
  virtual void item_changed(const std::string& name, T row, ConsumerChangeType type, int old_index,
                            int new_index) = 0;
  virtual void end_changes(const std::string& name) = 0;
};

// The observer of a query of model objects, the common instance.
using ObjectQueryObserver = DataQueryObserver<std::shared_ptr<KestrunObject>>;

}  // namespace libkestrun
