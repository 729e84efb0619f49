// Command base classes, dispatchers, batches, uplink client, static-data loader.
namespace services {
int servicesLayerVersion() { return 1; }
}  // namespace services
