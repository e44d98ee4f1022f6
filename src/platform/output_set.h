// OutputSet: the outputs of one run, put in place together. Each output is
// written out in full by its writer and handed here; putInPlace() then
// finishes every one (the last bytes written out, a new file named and
// closed) and only once all are finished renames them onto their names,
// one after another, with nothing between the renames that can fail. A
// run that fails while any of its outputs is written therefore replaces
// none of them: every name keeps what it had, and no temporary file is
// left. What stood at each name is kept until all are renamed, so that a
// rename that fails (a directory put at a name meanwhile) puts back the
// outputs renamed before it. The locks that keep other runs off some of the outputs (see
// output_lock.h) may be held by the set, so that they are let go only once
// the outputs are in place or dropped.
#pragma once

#include <memory>
#include <vector>

#include "platform/output_lock.h"
#include "platform/text_output.h"

namespace talmor {

class OutputSet {
 public:
  OutputSet() = default;
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;
  // Drops every output not put in place (see drop()), then lets the locks go.
  ~OutputSet() { drop(); }

  // A new output that the set owns until it ends, for the caller to
  // create and write; it is put in place after those handed over before.
  TextOutput& add();
  // An output the caller owns, put in place after those handed over
  // before; it must outlive the set's putInPlace() or drop().
  void include(TextOutput& output);
  // A lock that the set holds until it ends, for the caller to acquire.
  OutputLock& lock();

  // Finishes every output (TextOutput::finishWriting), then puts each in
  // place in the order handed over. Throws the Failure of the first that
  // cannot be finished (or Aborted, from a direct output when a stop
  // signal has come), after dropping them (see drop()): no name has
  // changed. A rename that fails (the only step after the first rename
  // that can) puts back the outputs renamed before it, where the file
  // system can swap two names, drops the rest and throws the Failure of
  // its error; an output that fails to close once in place is reported
  // (the Failure of its error) after the others are in place. Outputs
  // that are not open are passed over.
  void putInPlace();
  // Drops every output of the set's own not put in place, and every one
  // included that is finished and awaits its place (TextOutput::abandon):
  // their names keep what they had. An included output still open is left
  // to its owner, who ends it by its own rules. Never throws.
  void drop();

 private:
  std::vector<std::unique_ptr<OutputLock>> locks_;  // let go after the outputs
  std::vector<std::unique_ptr<TextOutput>> owned_;
  std::vector<TextOutput*> outputs_;  // in the order they are put in place
};

}  // namespace talmor
