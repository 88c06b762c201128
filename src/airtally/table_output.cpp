/*
 * Ends the table's output by passing on the last lines, then waiting.
 */
#include "airtally/table_output.h"

namespace airtally {

bool TableOutput::finish() {
  const bool flushed = buffer_.flush();
  // The writer is finished even after a failed flush.
  return writer_.finish() && flushed;
}

}  // namespace airtally
