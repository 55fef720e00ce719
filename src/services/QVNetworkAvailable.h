#pragma once
#include <atomic>

// True while the reachability monitor's last report was a reachable status; false until its
// first report. Written by the monitor's callback on whatever thread it reports on.
extern std::atomic<bool> networkAvailable;

// Installs the status callback on the shared monitor, then starts it (so the first report is
// not lost). Called once by the launch sequence.
void startNetworkMonitoring();
