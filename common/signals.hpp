#pragma once
// Answering a termination signal only where nothing else answers it already.
namespace common {

// Installs the handler for the signal when its disposition is the platform's default (not
// ignored, not answered by another handler); false when it left the signal as it was. No
// restart flag: a blocking call returns, so the run can stop there.
bool answer_if_default(int signum, void (*handler)(int));

}  // namespace common
