#pragma once
// What killed processes left half written in the launcher's own folders: the temporary files of
// "config.json" in the root, and of a group's metadata file in a group folder no later install
// touches. Taken at the start of the launcher, before any command runs; each name tells the
// process that wrote it, so a live one's file is never touched, nor any other file.

namespace quenvar {

class ConfigStore;

// Removes the dead processes' temporary files directly in the root, in ".modpacks" and in each
// folder of ".modpacks" (no link followed, nothing deeper). Best effort.
void remove_dead_temp_files(const ConfigStore& store);

}  // namespace quenvar
