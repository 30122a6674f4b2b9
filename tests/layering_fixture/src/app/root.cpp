// The composition root makes the real services and the standard-stream log sinks.
vornic::core::HttpClient http_(settings);
vornic::platform::RealProcessLauncher processes_;
auto pid = static_cast<int>(::getpid());
auto start = vornic::platform::GameProcess::start;
auto errors = vornic::platform::stderr_log_sink();
