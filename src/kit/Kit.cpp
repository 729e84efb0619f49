// The maker's shared kit: object coding, configurations, settings, assets, UI kit, logger.
namespace kit {
int kitLayerVersion() { return 1; }
}  // namespace kit
