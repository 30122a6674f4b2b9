/*
 * Turns a LaunchError into the message shown to the user: one switch over its kind picks a fixed
 * text and fills it from the error's fields. path fills the names and ids, cause fills the
 * system's or reader's own error text, and other fills a second path such as a copy or link
 * target. Kinds without blanks ignore all three fields.
 */
#include "vornic-launch/launch/launch_error.h"

#include <fmt/format.h>

namespace vornic::launch {

std::string LaunchError::text() const {
  using K = LaunchErrorKind;
  // Short aliases keep the format calls compact; both refer to the error's own fields, so text()
  // copies nothing until it returns.
  const std::string& p = path;
  const std::string& e = cause;
  switch (kind) {
    // Message carries a finished text from another layer, so cause is returned exactly as given.
    case K::Message: return cause;
    case K::InstanceConfigUnreadable: return "读取实例配置失败";
    // For this kind path holds the instance id, not a filesystem path.
    case K::InstanceNotFound: return fmt::format("实例 ID {} 不存在", p);
    case K::InstanceDirUnlistable: return "读取实例目录失败: " + e;
    case K::InstanceDirEntryUnreadable: return "读取实例目录条目失败: " + e;
    case K::NoGameRoot: return "未找到可启动的实例根目录（缺少可识别的 Minecraft/Forge 版本 JSON）";
    case K::NoVersionDocument: return "实例目录中没有可识别的版本元数据";
    case K::VersionDocumentUnreadable: return "读取实例版本元数据失败: " + e;
    case K::VersionDocumentInvalid: return "解析实例版本元数据失败: " + e;
    case K::MissingMcVersion: return "实例元数据缺少 --fml.mcVersion，无法识别 Minecraft 版本";
    case K::UnrecognisedVersion: return "当前实例不是可识别的 Vanilla/NeoForge 版本，暂不支持启动";
    case K::AliasSourceUnreadable: return "读取版本元数据失败: " + e;
    case K::AliasSourceInvalid: return "解析版本元数据失败: " + e;
    case K::VersionFileNameInvalid: return "实例版本文件名无效";
    case K::VersionPathInvalid: return "实例版本元数据路径无效";
    case K::HomeUnavailable: return "无法获取用户主目录";
    case K::AliasRootCreate: return "创建 ASCII 启动目录失败: " + e;
    // path holds a label naming the step, which is placed directly before the failure word, so the
    // label needs no trailing separator.
    case K::LinkRemove: return fmt::format("{}失败: {}", p, e);
    case K::LinkOverRealDirectory:
      return fmt::format("创建启动目录别名失败: {} 是一个真实目录，请移走它后重试", p);
    case K::LinkParentCreate: return "创建启动目录别名父目录失败: " + e;
    // The link goes in path and its target in other; both are printed even when other is empty.
    case K::LinkCreate: return fmt::format("创建启动目录别名失败: link={} target={} error={}", p, other, e);
    case K::RunDirCreate: return fmt::format("创建实例运行目录失败 {}: {}", p, e);
    case K::AliasDocumentCopy: return "创建 ASCII 版本元数据别名失败: " + e;
    case K::AliasJarCopy:
      return fmt::format("创建 ASCII 版本 JAR 别名失败: source={} target={} error={}", p, other, e);
    case K::PrismPackUnreadable: return fmt::format("读取 mmc-pack.json 失败 {}: {}", p, e);
    case K::PrismPackInvalid: return "解析 mmc-pack.json 失败: " + e;
    case K::PrismNoComponentList: return "mmc-pack.json 缺少 components 数组";
    case K::PrismNoComponents: return "mmc-pack.json 中没有有效组件";
    case K::PrismNoMinecraft: return "Prism 实例缺少 net.minecraft 组件，无法识别 Minecraft 版本";
    case K::PrismComponentVersionInvalid: return fmt::format("mmc-pack.json 中的组件版本无效: {}", p);
    case K::PrismGameDirCreate: return fmt::format("创建 Prism 游戏目录失败 {}: {}", p, e);
    case K::PrismDocumentSerialize: return "序列化 Prism 版本 JSON 失败: " + e;
    case K::PrismDocumentWrite: return fmt::format("写入 Prism 版本 JSON 失败 {}: {}", p, e);
    // The source goes in path and the destination in other, shown as "source -> target".
    case K::PrismClientCopy: return fmt::format("复制 Prism 客户端 jar 失败 {} -> {}: {}", p, other, e);
    case K::PrismIndexesCreate: return "创建 assets indexes 目录失败: " + e;
    case K::MarkerMetadataState: return "读取版本元数据状态失败: " + e;
    case K::MarkerDirCreate: return "创建启动缓存目录失败: " + e;
    case K::MarkerWrite: return "写入启动缓存标记失败: " + e;
    case K::NativesDirCreate: return fmt::format("创建 natives 目录失败 {}: {}", p, e);
    // Only the archive path is appended here; any cause is ignored.
    case K::NativeArchiveMissing: return "缺少 native 库文件，无法准备启动环境: " + p;
    case K::NativeArchiveOpen: return fmt::format("打开 native 库失败 {}: {}", p, e);
    case K::NativeArchiveRead: return fmt::format("读取 native 库失败 {}: {}", p, e);
    case K::NativeEntryRead: return fmt::format("读取 native 压缩条目失败 {}: {}", p, e);
    case K::NativeDirCreate: return fmt::format("创建 native 目录失败 {}: {}", p, e);
    case K::NativeParentCreate: return fmt::format("创建 native 父目录失败 {}: {}", p, e);
    case K::NativeFileWrite: return fmt::format("写入 native 文件失败 {}: {}", p, e);
    case K::NativeFileExtract: return fmt::format("解压 native 文件失败 {}: {}", p, e);
    case K::NativesEmpty: return "未能生成 natives 启动文件: " + p;
    case K::ForgeDocumentUnreadable: return "读取 Forge 版本元数据失败: " + e;
    case K::ForgeDocumentInvalid: return "解析 Forge 版本元数据失败: " + e;
    case K::AsmCleanup: return "清理冲突 ASM 库失败: " + e;
  }
  // Reached only for a value outside the listed enumerators; falling back to cause still yields
  // some text.
  return cause;
}

}  // namespace vornic::launch
