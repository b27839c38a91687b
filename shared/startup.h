#pragma once

namespace mStartup {
// Platform code, network identity, file names, window position, general settings; in that order.
void Initialise();
} // namespace mStartup
