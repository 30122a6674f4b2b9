#pragma once
// Receives its client and spawner.
struct Receives {
  const vornic::core::HttpClient& client;
  DetachedSpawner spawn_detached;
};
