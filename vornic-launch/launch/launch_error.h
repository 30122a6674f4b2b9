#pragma once
// The error of the steps that prepare a launch. Each kind has one fixed user text (text()); the
// fields fill its blanks. Kinds are grouped by the step that produces them.

#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace vornic::launch {

enum class LaunchErrorKind {
  // Passed on as given: a text another layer already made for the user.
  Message,
  // Instance resolution
  InstanceConfigUnreadable,    // "读取实例配置失败"
  InstanceNotFound,            // path = the id
  InstanceDirUnlistable,       // "读取实例目录失败: {e}"
  InstanceDirEntryUnreadable,  // "读取实例目录条目失败: {e}"
  NoGameRoot,
  NoVersionDocument,
  VersionDocumentUnreadable,  // "读取实例版本元数据失败: {e}"
  VersionDocumentInvalid,     // "解析实例版本元数据失败: {e}"
  MissingMcVersion,
  UnrecognisedVersion,
  // ASCII alias
  AliasSourceUnreadable,   // "读取版本元数据失败: {e}"
  AliasSourceInvalid,      // "解析版本元数据失败: {e}"
  VersionFileNameInvalid,  // "实例版本文件名无效"
  VersionPathInvalid,      // "实例版本元数据路径无效"
  HomeUnavailable,         // "无法获取用户主目录"
  AliasRootCreate,         // "创建 ASCII 启动目录失败: {e}"
  LinkRemove,              // "{label}失败: {e}", label in path
  LinkOverRealDirectory,   // a real folder stands where a link must go; never deleted
  LinkParentCreate,        // "创建启动目录别名父目录失败: {e}"
  LinkCreate,              // "创建启动目录别名失败: link={link} target={target} error={e}"
  RunDirCreate,            // "创建实例运行目录失败 {path}: {e}"
  AliasDocumentCopy,       // "创建 ASCII 版本元数据别名失败: {e}"
  AliasJarCopy,            // source={path} target={other}
  // Prism instances
  PrismPackUnreadable,  // "读取 mmc-pack.json 失败 {path}: {e}"
  PrismPackInvalid,     // "解析 mmc-pack.json 失败: {e}"
  PrismNoComponentList,
  PrismNoComponents,
  PrismNoMinecraft,
  PrismComponentVersionInvalid,  // a version that cannot name a file; path = the version
  PrismGameDirCreate,            // "创建 Prism 游戏目录失败 {path}: {e}"
  PrismDocumentSerialize,        // "序列化 Prism 版本 JSON 失败: {e}"
  PrismDocumentWrite,            // "写入 Prism 版本 JSON 失败 {path}: {e}"
  PrismClientCopy,               // "复制 Prism 客户端 jar 失败 {source} -> {target}: {e}"
  PrismIndexesCreate,            // "创建 assets indexes 目录失败: {e}"
  // Install marker
  MarkerMetadataState,  // "读取版本元数据状态失败: {e}"
  MarkerDirCreate,      // "创建启动缓存目录失败: {e}"
  MarkerWrite,          // "写入启动缓存标记失败: {e}"
  // Natives
  NativesDirCreate,     // "创建 natives 目录失败 {path}: {e}"
  NativeArchiveMissing,  // "缺少 native 库文件，无法准备启动环境: {path}"
  NativeArchiveOpen,    // "打开 native 库失败 {path}: {e}"
  NativeArchiveRead,    // "读取 native 库失败 {path}: {e}"
  NativeEntryRead,      // "读取 native 压缩条目失败 {archive}: {e}"
  NativeDirCreate,      // "创建 native 目录失败 {path}: {e}"
  NativeParentCreate,   // "创建 native 父目录失败 {path}: {e}"
  NativeFileWrite,      // "写入 native 文件失败 {path}: {e}"
  NativeFileExtract,    // "解压 native 文件失败 {path}: {e}"
  NativesEmpty,         // "未能生成 natives 启动文件: {path}"
  // Arguments
  ForgeDocumentUnreadable,  // "读取 Forge 版本元数据失败: {e}"
  ForgeDocumentInvalid,     // "解析 Forge 版本元数据失败: {e}"
  AsmCleanup,               // "清理冲突 ASM 库失败: {e}"
};

struct LaunchError {
  LaunchErrorKind kind = LaunchErrorKind::Message;
  std::string path;    // the path, id or label the text names
  std::string cause;   // the system's or reader's own error text ("{e}")
  std::string other;   // a second path (copy targets, link targets)

  // The user's text for this error.
  std::string text() const;
};

template <class T>
using LaunchResult = tl::expected<T, LaunchError>;

inline tl::unexpected<LaunchError> launch_fail(LaunchErrorKind kind, std::string path = {},
                                               std::string cause = {}, std::string other = {}) {
  return tl::unexpected<LaunchError>(LaunchError{kind, std::move(path), std::move(cause), std::move(other)});
}

}  // namespace vornic::launch
