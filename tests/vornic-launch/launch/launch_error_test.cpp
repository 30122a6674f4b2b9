/*
 * Checks that LaunchError::text() puts a subject, a detail and an optional second path into each
 * kind's template in the right places. Kinds that take two paths put the second one after the
 * first, as a target or after an arrow. K::Message ignores the other fields and returns the detail
 * unchanged as the whole text.
 */
#include "vornic-launch/launch/launch_error.h"

#include <gtest/gtest.h>

namespace vornic::launch {
namespace {

using K = LaunchErrorKind;

// Texts with more than one blank, where the order of the fields matters.
TEST(LaunchErrorText, FieldsLandInTheirPlaces) {
  struct Case {
    LaunchError error;
    std::string text;
  } cases[] = {
      {{K::InstanceNotFound, "7", {}, {}}, "实例 ID 7 不存在"},
      {{K::LinkRemove, "清理旧启动目录别名", "Permission denied", {}}, "清理旧启动目录别名失败: Permission denied"},
      {{K::LinkCreate, "/r/mods", "File exists", "/g/mods"}, "创建启动目录别名失败: link=/r/mods target=/g/mods error=File exists"},
      {{K::AliasJarCopy, "/g/v.jar", "No space", "/r/a.jar"},
       "创建 ASCII 版本 JAR 别名失败: source=/g/v.jar target=/r/a.jar error=No space"},
      {{K::RunDirCreate, "/g/natives", "e", {}}, "创建实例运行目录失败 /g/natives: e"},
      {{K::PrismPackUnreadable, "/p/mmc-pack.json", "e", {}}, "读取 mmc-pack.json 失败 /p/mmc-pack.json: e"},
      {{K::PrismClientCopy, "/p/c.jar", "e", "/g/v.jar"}, "复制 Prism 客户端 jar 失败 /p/c.jar -> /g/v.jar: e"},
      {{K::NativeEntryRead, "/l/n.jar", "e", {}}, "读取 native 压缩条目失败 /l/n.jar: e"},
      {{K::NativeFileWrite, "/g/natives/a.so", "e", {}}, "写入 native 文件失败 /g/natives/a.so: e"},
      {{K::Message, {}, "安装启动依赖失败: x", {}}, "安装启动依赖失败: x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The expected text doubles as the trace label, so a failure shows which template went wrong.
    EXPECT_EQ(c.error.text(), c.text);
  }
}

}  // namespace
}  // namespace vornic::launch
