// Undo and redo of edits as snapshots of the transaction's bytes. Bytes are
// shared, so a step costs nothing until an edit makes new ones; the history
// keeps at most a number of steps and of bytes, dropping the oldest first.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

class NistEditHistory {
 public:
  using Bytes = std::shared_ptr<const std::string>;
  explicit NistEditHistory(size_t maxSteps = 100, size_t maxBytes = size_t{512} << 20)
      : maxSteps_(maxSteps), maxBytes_(maxBytes) {}

  void Clear() {
    undo_.clear();
    redo_.clear();
  }
  // An edit replaced `before`: it can be undone; what was undone before is gone.
  void Done(Bytes before) {
    redo_.clear();
    undo_.push_back(std::move(before));
    Trim();
  }
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  // The bytes to go back to; `current` is kept for Redo. nullptr when none.
  Bytes Undo(Bytes current) { return Step(undo_, redo_, std::move(current)); }
  Bytes Redo(Bytes current) { return Step(redo_, undo_, std::move(current)); }
  size_t UndoSteps() const { return undo_.size(); }

 private:
  static Bytes Step(std::deque<Bytes>& from, std::deque<Bytes>& to, Bytes current) {
    if (from.empty()) return nullptr;
    Bytes back = std::move(from.back());
    from.pop_back();
    to.push_back(std::move(current));
    return back;
  }
  size_t Held() const {
    size_t n = 0;
    for (const Bytes& b : undo_) n += b ? b->size() : 0;
    for (const Bytes& b : redo_) n += b ? b->size() : 0;
    return n;
  }
  void Trim() {
    while (undo_.size() > maxSteps_ || (undo_.size() > 1 && Held() > maxBytes_)) undo_.pop_front();
  }

  size_t maxSteps_, maxBytes_;
  std::deque<Bytes> undo_, redo_;
};
