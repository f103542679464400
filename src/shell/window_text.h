#pragma once

#include <array>
#include <string_view>

// The fixed texts of the main window and its small windows, in one place so that
// the window, its model and the tests use the same words.
namespace kestrani::window_text {

inline constexpr std::string_view kMainCaption = "Kestrani V2.02";

inline constexpr std::string_view kIntroduction =
    "1、Kestrani能批量复制(备份)阿里巴巴网站宝贝，让广大店主快速开店，每秒钟复制1-5个宝贝，"
    "快速稳定，让您把更多的时间放在如何发展店铺上。\r\n\r\n"
    "2、阿里巴巴宝贝复制，操作简便：地址栏中输入被下载宝贝或店铺或分类的地址，点击“添加到列表”，"
    "再点击“生成数据包”便可下载完整宝贝信息,支持将图片下载到本地电脑。"
    "具体使用帮助请点软件开始页右边链接或点软件上方菜单中的帮助。\r\n\r\n";

// Navigation items, numbered from 1 in the bar.
inline constexpr std::array<std::string_view, 8> kNavCaptions = {
    "开始页面", "单个采集", "列表采集", "店铺采集", "下载配置", "货源监控", "使用帮助", "退出系统"};

// 透明标签14: what the current mode or page is for.
inline constexpr std::string_view kSingleModeDescription =
    "【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个";
inline constexpr std::string_view kListModeDescription =
    "【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集";
inline constexpr std::string_view kShopModeDescription =
    "【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集";
inline constexpr std::string_view kSettingsDescription = "可以对采集的一些信息进行设置";
inline constexpr std::string_view kWatchDescription =
    "检查已生成过的宝贝：货源的价格、规格、库存、标题、主图是否变化，是否已下架";

// 透明标签1 of the collection page: the address label.
inline constexpr std::string_view kInitialAddressLabel = "商品地址：";
inline constexpr std::string_view kSingleAddressLabel = "宝贝地址：";
inline constexpr std::string_view kListAddressLabel = "列表地址：";
inline constexpr std::string_view kShopAddressLabel = "店铺地址：";

inline constexpr std::string_view kSavePathLabel = "保存路径：";
inline constexpr std::string_view kAddToList = "添加到列表";
inline constexpr std::string_view kChangeSavePath = "更改";
inline constexpr std::string_view kLogTab = "操作记录";
inline constexpr std::string_view kSettingsTab = "宝贝采集设置";
inline constexpr std::string_view kNetworkTab = "网络";
// The pages of 高级选择夹1 in display order, as the window model numbers them:
// each tab's name.
inline constexpr std::array<std::string_view, 5> kPageNames = {"开始", "采集", "配置", "帮助",
                                                               "监控"};
// The tray message of a timed watch that found changes.
inline constexpr std::string_view kWatchTrayTitle = "货源有变化";

// The save dialog of "更改" (通用对话框1).
inline constexpr std::string_view kSaveDialogFilter = "逗号分隔符文件(*.csv)|*.csv";
inline constexpr std::string_view kSaveDialogExtension = ".csv";
inline constexpr std::string_view kBadFileName = "请检查文件名是否正确！";
inline constexpr std::string_view kNotice = "提示";

// The start's message when the platform cannot convert to and from the
// Chinese code pages; the names of the missing conversions follow.
inline constexpr std::string_view kCodepageMissing =
    "系统缺少中文代码页转换，程序无法读写中文文字，不能启动。缺少的转换：";

// 透明标签13 on the settings page, with its runs of blanks as they stand.
inline constexpr std::string_view kSettingsNote =
    "说明： 1、生成商机助理数据包时,建议不选下载描述图片,因为现在商助理机暂不           "
    "支持本地图片！\r\n       2、生成的淘宝助理数据包导入淘宝助理后,要补齐属性、销售属性、邮费     "
    "       设置后才能上传。这是因为复制源——阿里巴巴的宝贝数据结构，和淘           宝不同引起。";

// The splash window's status line.
inline constexpr std::string_view kSplashConnecting = "正在连接服务器--";
inline constexpr std::string_view kSplashLoadingModules = "正在加载软件功能模块--";
inline constexpr std::string_view kSplashLoadingConfig = "正在加载预定信息--";

// The exit confirmation window and the tray menu.
inline constexpr std::string_view kExitCaption = "退出程序？";
inline constexpr std::string_view kExitQuestion = "你是否确定退出程序！";
inline constexpr std::string_view kExitConfirm = "确 定";
inline constexpr std::string_view kExitCancel = "取 消";
inline constexpr std::string_view kTrayMenu = "系统菜单";
inline constexpr std::string_view kTrayShow = "显示主窗口";
inline constexpr std::string_view kTrayExit = "退出程序";

} // namespace kestrani::window_text
