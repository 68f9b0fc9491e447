#pragma once
// Private: the lazy caches of each file, forgotten by ResetAppCachesForTesting.

void ResetSettingsCaches();
void ResetAddressCaches();
