#pragma once

#include "tools/render/RenderOptions.h"

#include <atomic>

namespace sorvane::tools
{
/** The batch form of sorvane-render, from its options to its exit status:
    plans the files, makes the output folder, renders them with a progress
    line (on a terminal) or a line per file, prints the summary table and
    writes --summary. Messages go to stderr, the table to stdout.

    Exit status: 0 when every file was rendered, 1 when any failed (or the
    output folder or summary could not be written), 2 for a mistake found
    before anything was rendered. When `cancel` is set mid-way, the files
    in progress stop and leave nothing behind; the caller reports the signal. */
int runBatchCommand (const RenderOptions& options, const std::atomic<bool>& cancel);

} // namespace sorvane::tools
