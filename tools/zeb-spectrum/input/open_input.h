// The input stage: the demo signal, an audio file or standard input opened
// as a sample source, narrowed to --start/--duration, and the run's block
// layout and the bins it shows.
#pragma once

#include <memory>
#include <string>

#include "audio/sample_source.h"
#include "options.h"
#include "run.h"
#include "run_notes.h"

// "demo", "standard input" or the path, as messages name the input.
std::string inputSubject(const std::string& input);

// Opens input (empty: the demo; "-": standard input) for options into
// source and fills in run's input, layout and bins. 0 when done, else the
// exit status (the reason is on stderr).
int openInput(const Options& options, const std::string& input, Run& run, std::unique_ptr<SampleSource>& source,
              RunNotes& notes);
