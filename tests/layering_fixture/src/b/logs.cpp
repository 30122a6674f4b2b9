// Makes its own standard-error sink instead of receiving one.
auto log = vornic::platform::stderr_log_sink();
