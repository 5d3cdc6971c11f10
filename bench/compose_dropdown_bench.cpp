// The contact completion list reloading its ten rows, headless, next to the UI layer's own table
// reloading ten rows of two labels. The pair times the same work: one reloadData of a 400-wide
// table of ten 32-point rows, first row selected, in a scroll view of a shown window that does not
// have the keyboard; each reload binds ten cells (the "bound" counter). What differs is what a row
// is: ours is the list's row view and cell, filled from a contact (its display name and address
// in the list's text attributes) and told which separators to draw; the bare one a plain view of
// two kit labels, given an attributed line built from two strings. Ours' window is the list's
// popover, a child of the field's window; the bare table's is a plain window.
//
// BM_DropdownResultOurs, outside the pair, times all the list does with one result of its query
// (fifteen contacts, of which it shows ten), as every keystroke in a recipient field costs once
// the core answers: the reload, and also keeping the ten contacts, highlighting the first row
// (already highlighted, so nothing is redrawn) and refitting and re-placing the window under its
// field.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/bridge/query_handler.h"
#include "app/bridge/shared_values.h"
#include "app/compose/contact/contact_dropdown_cell_view.h"
#include "app/compose/contact/contact_dropdown_table_view.h"
#include "app/compose/contact/contact_dropdown_window_controller.h"
#include "app/controls/ks_view.h"
#include "bench_support.h"
#include "core/model/ks_contact.h"
#include "ui/kit/attributed_text.h"
#include "ui/kit/color.h"
#include "ui/kit/font.h"
#include "ui/kit/headless/headless_run_loop.h"
#include "ui/kit/index_set.h"
#include "ui/kit/label.h"
#include "ui/kit/scroll_view.h"
#include "ui/kit/table_view.h"
#include "ui/kit/window.h"

namespace {

constexpr int kContacts = 15;
constexpr int kRows = 10;
// The list's row and label geometry, which the bare rows copy.
using Cell = kestrun::ContactDropdownCellView;

std::string nameOf(int n) { return "Quinn Contact " + std::to_string(n); }
std::string addressOf(int n) { return "quinn.contact" + std::to_string(n) + "@relay.example"; }

// Contacts without a context, as the query's rows hold them.
kestrun::QuerySections contactRows() {
  auto section = std::make_shared<kestrun::KSQuerySection>();
  for (int n = 0; n < kContacts; ++n) {
    auto contact = std::make_shared<KSContact>(nullptr);
    contact->setEmailAddress(addressOf(n));
    contact->setName(nameOf(n));
    contact->updateShortDisplayName();
    contact->updateFullDisplayName();
    section->objects.emplace_back(kestrun::Contact(contact));
  }
  return {section};
}

struct MainLoop {
  MainLoop() : loop(kui::HeadlessRunLoop::create()) { kui::RunLoop::setMain(loop); }
  ~MainLoop() { kui::RunLoop::setMain(nullptr); }
  std::shared_ptr<kui::HeadlessRunLoop> loop;
};

// The list shown under a field with the first result of fifteen contacts.
struct ShownDropdown {
  ShownDropdown()
      : parent(std::make_shared<kui::Window>(kui::Rect(100, 122, 800, 600), kui::kWindowStyleTitled)),
        field(std::make_shared<kestrun::KSView>(kui::Rect(50, 40, 300, 30))),
        dropdown(kestrun::ContactDropdownWindowController::create()) {
    parent->contentView()->addSubview(field);
    parent->makeKeyAndOrderFront();
    dropdown->attachToView(field);
    dropdown->handler()->updateObjects(contactRows());
    dropdown->queryReturned(*dropdown->handler());
  }
  ~ShownDropdown() {
    dropdown->close();
    parent->close();
  }

  kestrun::ContactDropdownTableView& table() const { return *dropdown->tableView(); }

  MainLoop main;
  std::shared_ptr<kui::Window> parent;
  std::shared_ptr<kestrun::KSView> field;
  std::shared_ptr<kestrun::ContactDropdownWindowController> dropdown;
};

void BM_DropdownReloadOurs(benchmark::State& state) {
  ShownDropdown shown;
  const uint64_t before = shown.table().bindCount();
  for (auto _ : state) {
    shown.table().reloadData();
    benchmark::DoNotOptimize(shown.table().bindCount());
  }
  state.counters["bound"] =
      static_cast<double>(shown.table().bindCount() - before) / static_cast<double>(state.iterations());
  state.counters["rows"] = static_cast<double>(shown.table().numberOfRows());
  state.counters["selected"] = static_cast<double>(shown.table().selectedRow());
  state.counters["key"] = shown.table().window()->isKeyWindow() ? 1 : 0;
}

void BM_DropdownResultOurs(benchmark::State& state) {
  ShownDropdown shown;
  const uint64_t before = shown.table().bindCount();
  for (auto _ : state) {
    shown.dropdown->queryReturned(*shown.dropdown->handler());
    benchmark::DoNotOptimize(shown.table().bindCount());
  }
  state.counters["bound"] =
      static_cast<double>(shown.table().bindCount() - before) / static_cast<double>(state.iterations());
  state.counters["rows"] = static_cast<double>(shown.table().numberOfRows());
  state.counters["shown"] = shown.dropdown->isVisible() ? 1 : 0;
}

// Ten rows of two labels, the first showing the name and the address in two colours.
class Rows : public kui::TableViewDataSource, public kui::TableViewDelegate {
 public:
  int64_t numberOfRowsInTableView(kui::TableView&) override { return kRows; }
  std::shared_ptr<kui::View> viewForTableColumn(kui::TableView& table, const kui::TableColumn*,
                                                int64_t row) override {
    std::shared_ptr<kui::View> cell = table.makeViewWithIdentifier("cell");
    if (!cell) {
      cell = std::make_shared<kui::View>(kui::Rect({0, 0}, Cell::kSize));
      cell->setIdentifier("cell");
      cell->addSubview(std::make_shared<kui::Label>(Cell::kLabelFrame));
      cell->addSubview(std::make_shared<kui::Label>(Cell::kLabelFrame));
    }
    const int n = static_cast<int>(row);
    kui::TextAttributes name;
    name.font = font;
    name.foregroundColor = kui::Color::rgb255(73, 79, 80);
    kui::TextAttributes address = name;
    address.foregroundColor = kui::Color::rgb255(159, 166, 168);
    kui::AttributedText line(nameOf(n) + " ", name);
    line.append(addressOf(n), address);
    std::static_pointer_cast<kui::Label>(cell->subviews()[0])->setAttributedStringValue(std::move(line));
    std::static_pointer_cast<kui::Label>(cell->subviews()[1])->setStringValue("");
    return cell;
  }
  double heightOfRow(kui::TableView&, int64_t) override { return Cell::kSize.height; }

  kui::Font font{"Helvetica Neue", 13, 5};
};

void BM_DropdownReloadBare(benchmark::State& state) {
  MainLoop main;
  Rows rows;
  const kui::Size size = {Cell::kSize.width, Cell::kSize.height * kRows};
  auto window = std::make_shared<kui::Window>(size);
  auto scroll = std::make_shared<kui::ScrollView>(kui::Rect({0, 0}, size));
  window->setContentView(scroll);
  auto table = std::make_shared<kui::TableView>();
  scroll->setDocumentView(table);
  table->setDataSource(&rows);
  table->setDelegate(&rows);
  table->reloadData();
  table->selectRowIndexes(kui::IndexSet(size_t{0}), false);
  // Shown, without the keyboard, as the list's window is.
  window->orderFront();
  const uint64_t before = table->bindCount();
  for (auto _ : state) {
    table->reloadData();
    benchmark::DoNotOptimize(table->bindCount());
  }
  state.counters["bound"] = static_cast<double>(table->bindCount() - before) / static_cast<double>(state.iterations());
  state.counters["rows"] = static_cast<double>(table->numberOfRows());
  state.counters["selected"] = static_cast<double>(table->selectedRow());
  state.counters["key"] = window->isKeyWindow() ? 1 : 0;
  table->setDataSource(nullptr);
  table->setDelegate(nullptr);
}

BENCHMARK(BM_DropdownReloadOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DropdownReloadBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DropdownResultOurs)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::main(argc, argv, {{"BM_DropdownReloadOurs", "BM_DropdownReloadBare"}});
}
