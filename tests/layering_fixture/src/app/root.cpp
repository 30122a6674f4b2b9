// The composition root makes the real services.
vornic::core::HttpClient http_(settings);
vornic::platform::RealProcessLauncher processes_;
auto pid = static_cast<int>(::getpid());
auto start = vornic::platform::GameProcess::start;
