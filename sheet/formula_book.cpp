#include "sheet/formula_book.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <functional>
#include <ixion/address.hpp>
#include <ixion/cell.hpp>
#include <ixion/exceptions.hpp>
#include <ixion/formula.hpp>
#include <ixion/formula_name_resolver.hpp>
#include <ixion/formula_result.hpp>
#include <ixion/model_context.hpp>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "sheet/formula_syntax.h"
#include "sheet/formula_values.h"
#include "sheet/store.h"

namespace orinsheet {

namespace {

using ixion::abs_address_t;
using ixion::abs_range_t;

// ixion walks chains of dependent cells recursively (some hundred bytes of stack a link), so
// that a chain of 100,000 cells overflows the usual 8 MiB. Recalculation runs on a thread whose
// stack, reserved but only touched as deep as it goes, holds chains of over a million cells.
constexpr std::size_t kLargeStack = std::size_t{1} << 30;
constexpr std::size_t kSmallerStack = std::size_t{64} << 20;

extern "C" void* run_task(void* task) {
    (*static_cast<std::function<void()>*>(task))();
    return nullptr;
}

}  // namespace

// One task at a time on a thread with a large stack; joined before the next and at the end.
class FormulaBook::Worker {
public:
    ~Worker() { join(); }
    // Starts `task` (which lets no exception out); runs it here when no thread can be made.
    void start(std::function<void()> task) {
        join();
        task_ = std::move(task);
        finished_ = false;
        for (std::size_t size : {kLargeStack, kSmallerStack}) {
            pthread_attr_t attr;
            if (pthread_attr_init(&attr) != 0) break;
            const bool made = pthread_attr_setstacksize(&attr, size) == 0 &&
                              pthread_create(&thread_, &attr, run_task, &wrapped_) == 0;
            pthread_attr_destroy(&attr);
            if (made) {
                running_ = true;
                return;
            }
        }
        wrapped_();
    }
    // True while the task runs; joins the thread once it has finished.
    bool busy() {
        if (running_ && finished_.load(std::memory_order_acquire)) join();
        return running_;
    }
    void join() {
        if (!running_) return;
        pthread_join(thread_, nullptr);
        running_ = false;
    }

private:
    std::function<void()> task_;
    std::function<void()> wrapped_ = [this] {
        task_();
        finished_.store(true, std::memory_order_release);
    };
    std::atomic<bool> finished_{false};
    pthread_t thread_{};
    bool running_ = false;
};

namespace {

abs_address_t address(CellRef cell) { return abs_address_t(0, cell.row - 1, cell.column - 1); }

std::uint64_t cell_key(const abs_address_t& pos) {
    return (static_cast<std::uint64_t>(pos.row) << 16) | static_cast<std::uint64_t>(pos.column);
}
std::uint64_t cell_key(CellRef cell) { return cell_key(address(cell)); }
CellRef key_cell(std::uint64_t key) {
    return CellRef{static_cast<int>(key >> 16) + 1, static_cast<int>(key & 0xffff) + 1};
}

}  // namespace

struct FormulaBook::Engine {
    ixion::model_context cxt{ixion::rc_size_t(kMaxRow, kMaxColumn)};
    std::unique_ptr<ixion::formula_name_resolver> resolver;
    // Cells whose value changed, and formula cells that are new, since the last recalculation.
    // A flood of writes changes thousands of cells of a column between two recalculations;
    // ixion looks each modified range up on its own, so they are kept per column as the span
    // of rows that changed (a formula over rows in between that did not change is computed
    // again for nothing, which costs less than thousands of lookups).
    std::map<int, std::pair<int, int>> modified;  // column -> first and last row changed
    ixion::abs_range_set_t newFormulas;

    void changed(const abs_address_t& pos) {
        const auto [it, added] = modified.try_emplace(pos.column, pos.row, pos.row);
        if (!added) {
            it->second.first = std::min(it->second.first, pos.row);
            it->second.second = std::max(it->second.second, pos.row);
        }
    }
    ixion::abs_range_set_t modified_ranges() const {
        ixion::abs_range_set_t ranges;
        for (const auto& [column, rows] : modified) {
            ranges.insert(abs_range_t(0, rows.first, column, rows.second - rows.first + 1, 1));
        }
        return ranges;
    }
    // The rows that a whole-column reference covers for the engine: the rows in use, rounded up
    // to a power of two, so that the formulas that hold one are written again only now and then.
    int columnRows = 1024;
    std::size_t textBytes = 0;

    std::vector<CellRef> recalculate_now();
    // The values computed since take_computed last ran, by cell, when an observer wants them:
    // read on the computing thread as each computation ends, and forgotten for a cell that is
    // written again, so that each is the value of the cell's text as the computation saw it.
    bool keepComputed = false;
    std::unordered_map<std::uint64_t, FormulaResult> computed;
    void note_computed(const std::vector<abs_range_t>& order);
    FormulaResult read_result(const abs_address_t& pos) const;
    // The formulas with whole-column references, by cell (row-major), with their text after `=`.
    std::map<std::pair<int, int>, std::string> wholeColumnFormulas;

    Engine() {
        cxt.append_sheet("Sheet1");
        resolver =
            ixion::formula_name_resolver::get(ixion::formula_name_resolver_t::excel_a1, &cxt);
    }

    // Parses the formula and puts it into the cell; an empty text, or why it cannot be a formula.
    std::string set_formula(const abs_address_t& pos, std::string_view body) {
        const FormulaSyntax syntax = read_formula(body, columnRows);
        if (!syntax.ok()) return syntax.error;
        try {
            ixion::formula_tokens_t tokens =
                ixion::parse_formula_string(cxt, pos, *resolver, syntax.engineText);
            ixion::unregister_formula_cell(cxt, pos);
            ixion::formula_cell* cell = cxt.set_formula_cell(pos, std::move(tokens));
            ixion::register_formula_cell(cxt, pos, cell);
            newFormulas.insert(abs_range_t(pos));
            if (syntax.wholeColumns) {
                wholeColumnFormulas[{pos.row, pos.column}] = std::string(body);
            } else {
                wholeColumnFormulas.erase({pos.row, pos.column});
            }
            return {};
        } catch (const std::exception& e) {
            return std::string("the formula engine cannot read it (") + e.what() + ")";
        }
    }

    // Covers `row` with the whole-column references, writing their formulas again when it lies
    // beyond the rows they cover.
    void cover_row(int row) {
        if (row <= columnRows) return;
        while (columnRows < row) columnRows *= 2;
        if (columnRows > kMaxRow) columnRows = kMaxRow;
        const auto formulas = wholeColumnFormulas;  // set_formula changes the map
        for (const auto& [cell, body] : formulas) {
            set_formula(abs_address_t(0, cell.first, cell.second), body);
            changed(abs_address_t(0, cell.first, cell.second));
        }
    }

    void compute(const std::vector<abs_range_t>& order) {
        for (const abs_range_t& r : order) {
            if (ixion::formula_cell* cell = cxt.get_formula_cell(r.first)) cell->reset();
        }
        for (const abs_range_t& r : order) {
            if (ixion::formula_cell* cell = cxt.get_formula_cell(r.first)) {
                cell->check_circular(cxt, r.first);
            }
        }
        for (const abs_range_t& r : order) {
            ixion::formula_cell* cell = cxt.get_formula_cell(r.first);
            if (cell == nullptr) continue;
            try {
                cell->interpret(cxt, r.first);
            } catch (const ixion::not_implemented_error&) {
                // A function that ixion names but does not compute yet.
                cell->set_result_cache(
                    ixion::formula_result(ixion::formula_error_t::name_not_found));
            } catch (const std::exception&) {
                cell->set_result_cache(
                    ixion::formula_result(ixion::formula_error_t::general_error));
            }
        }
    }
};

FormulaBook::FormulaBook()
    : engine_(std::make_unique<Engine>()), worker_(std::make_unique<Worker>()) {}
FormulaBook::~FormulaBook() = default;

std::string FormulaBook::set(CellRef cell, std::string_view text) {
    Engine& e = *engine_;
    const abs_address_t pos = address(cell);
    std::string problem;
    worker_->join();
    e.computed.erase(cell_key(pos));
    formulaCells_.erase(cell_key(pos));
    try {
        e.cover_row(cell.row);
        if (!is_number_text(text)) e.textBytes += text.size();
        if (!text.empty() && text.front() == '=') {
            problem = e.set_formula(pos, text.substr(1));
            if (problem.empty()) {
                e.changed(pos);
                formulaCells_.insert(cell_key(pos));
                return {};
            }
        }
        ixion::unregister_formula_cell(e.cxt, pos);
        e.newFormulas.erase(abs_range_t(pos));
        e.wholeColumnFormulas.erase({pos.row, pos.column});
        if (text.empty()) {
            e.cxt.empty_cell(pos);
        } else if (is_number_text(text)) {
            e.cxt.set_numeric_cell(pos, std::strtod(std::string(text).c_str(), nullptr));
        } else {
            e.cxt.set_string_cell(pos, text);
        }
        e.changed(pos);
    } catch (const std::exception& error) {
        problem = std::string("the formula engine failed (") + error.what() + ")";
    }
    return problem;
}

std::size_t FormulaBook::text_bytes() const { return engine_->textBytes; }

bool FormulaBook::is_formula(CellRef cell) const {
    return formulaCells_.count(cell_key(cell)) != 0;
}

bool FormulaBook::dirty() const {
    worker_->join();
    return !engine_->modified.empty() || !engine_->newFormulas.empty();
}

// Computes what is dirty, on whichever thread calls it, and names the cells computed.
std::vector<CellRef> FormulaBook::Engine::recalculate_now() {
    std::vector<CellRef> done;
    try {
        const std::vector<abs_range_t> order =
            ixion::query_and_sort_dirty_cells(cxt, modified_ranges(), &newFormulas);
        compute(order);
        note_computed(order);
        done.reserve(order.size());
        for (const abs_range_t& r : order) {
            done.push_back(CellRef{r.first.row + 1, r.first.column + 1});
        }
    } catch (const std::exception&) {
        done.clear();
    }
    modified.clear();
    newFormulas.clear();
    return done;
}

void FormulaBook::Engine::note_computed(const std::vector<abs_range_t>& order) {
    if (!keepComputed) return;
    // One entry per formula cell, however often they are computed between two takes.
    for (const abs_range_t& r : order) computed[cell_key(r.first)] = read_result(r.first);
}

void FormulaBook::keep_computed() {
    worker_->join();
    engine_->keepComputed = true;
}

std::vector<std::pair<CellRef, FormulaResult>> FormulaBook::take_computed() {
    worker_->join();
    std::vector<std::pair<CellRef, FormulaResult>> out;
    out.reserve(engine_->computed.size());
    for (auto& [key, result] : engine_->computed)
        out.emplace_back(key_cell(key), std::move(result));
    engine_->computed.clear();
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.first.row != b.first.row ? a.first.row < b.first.row
                                          : a.first.column < b.first.column;
    });
    return out;
}

std::vector<CellRef> FormulaBook::recalculate() {
    worker_->join();
    std::vector<CellRef> done;
    if (!dirty()) return done;
    Engine& e = *engine_;
    worker_->start([&] { done = e.recalculate_now(); });
    worker_->join();
    return done;
}

void FormulaBook::start_recalculating() {
    if (worker_->busy() || !dirty()) return;
    Engine& e = *engine_;
    worker_->start([&e] { e.recalculate_now(); });
}

bool FormulaBook::busy() { return worker_->busy(); }

void FormulaBook::swap(FormulaBook& other) {
    worker_->join();
    other.worker_->join();
    engine_.swap(other.engine_);
    formulaCells_.swap(other.formulaCells_);
    // Whoever watches the computations watches the book, whichever engine it holds.
    std::swap(engine_->keepComputed, other.engine_->keepComputed);
    engine_->computed.swap(other.engine_->computed);
}

FormulaResult FormulaBook::result(CellRef cell) {
    if (!is_formula(cell)) {
        FormulaResult out;
        out.kind = FormulaResult::Kind::Text;
        return out;
    }
    recalculate();
    return engine_->read_result(address(cell));
}

FormulaResult FormulaBook::Engine::read_result(const abs_address_t& pos) const {
    FormulaResult out;
    const ixion::formula_cell* formula = cxt.get_formula_cell(pos);
    try {
        if (formula == nullptr) throw std::runtime_error("no formula");
        const ixion::formula_result& result =
            formula->get_raw_result_cache(ixion::formula_result_wait_policy_t::throw_exception);
        switch (result.get_type()) {
            case ixion::formula_result::result_type::value:
                out.text = number_text(result.get_value());
                if (std::isfinite(result.get_value())) {
                    out.kind = FormulaResult::Kind::Number;
                    out.number = result.get_value();
                }
                return out;
            case ixion::formula_result::result_type::string:
                out.kind = FormulaResult::Kind::Text;
                out.text = result.get_string();
                return out;
            case ixion::formula_result::result_type::error:
                out.text = error_text(result.get_error());
                return out;
            default:
                out.text = error_text(ixion::formula_error_t::invalid_value_type);
                return out;
        }
    } catch (const std::exception&) {
        out.text = error_text(ixion::formula_error_t::no_result_error);
        return out;
    }
}

}  // namespace orinsheet
