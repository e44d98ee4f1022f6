#include "platform/output_set.h"

#include "failure/run_end.h"
#include "platform/dos_path.h"

namespace talmor {

TextOutput& OutputSet::add() {
  owned_.push_back(std::make_unique<TextOutput>());
  outputs_.push_back(owned_.back().get());
  return *owned_.back();
}

void OutputSet::include(TextOutput& output) { outputs_.push_back(&output); }

OutputLock& OutputSet::lock() {
  locks_.push_back(std::make_unique<OutputLock>());
  return *locks_.back();
}

void OutputSet::putInPlace() {
  try {
    for (TextOutput* output : outputs_) output->finishWriting();
  } catch (...) {
    drop();
    throw;
  }
  // Every output is written in full: from here on only renames. Each
  // keeps what stood at its name until all are in place, so that a rename
  // that fails puts back those before it.
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    const int error = outputs_[i]->putInPlaceKeepingOld();
    if (error != 0) {
      for (std::size_t j = i; j-- > 0;) outputs_[j]->putBack();
      drop();
      throw Failure{failureCodeForErrno(error)};
    }
  }
  int closing = 0;  // the first error of a file closed once in place
  for (TextOutput* output : outputs_) {
    const int error = output->letOldGo();
    if (closing == 0) closing = error;
  }
  outputs_.clear();
  if (closing != 0) throw Failure{failureCodeForErrno(closing)};
}

void OutputSet::drop() {
  for (const std::unique_ptr<TextOutput>& output : owned_) output->abandon();
  for (TextOutput* output : outputs_) {
    if (output->awaitingPlace()) output->abandon();
  }
  outputs_.clear();
}

}  // namespace talmor
