#pragma once

// Writes a settings file of the usual size (the keys the program reads, in
// their sections) and dates it well in the past, so that reads see an
// unchanged file, as in a running program whose options were set long ago.
void WriteUsualSettingsFile();
// Removes it again.
void RemoveSettingsFile();
