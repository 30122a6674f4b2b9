// Makes its own client instead of receiving one.
void fetch() { vornic::core::HttpClient client(settings); }
