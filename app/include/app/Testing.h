#pragma once
// For tests only; the program never calls it.

// Forgets every cached setting, path and address and resets AppConfig, so that one test process
// can go through start-up many times with different stores.
void ResetAppCachesForTesting();
