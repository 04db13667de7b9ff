#ifndef PUBLICSTRINGS_H
#define PUBLICSTRINGS_H

#include <QtCore/QString>

#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "publicstrings.h needs C++17: its constants are inline variables"
#endif

/**
 * @file
 * The suite's shared string constants: labels, messages, paths, file, table
 * and field names. Each group is a namespace inside PublicStrings, so the name
 * of a constant says its group: PublicStrings::Client::HandIn is a button of
 * the exam client, PublicStrings::PricingDb::BidNode a pricing database table.
 *
 * Every module (executable or library) that includes this header holds one
 * set of the constants, shared by all its translation units. The set is built
 * when the module is loaded, in the order of declaration, and destroyed in
 * reverse when it is unloaded. The library holds its own set, separate from
 * any host's.
 *
 * Texts with a character outside ASCII, and ScoreNormalCode, WebHost and
 * ErrorTipConfigCsv, are QStringLiteral: building them allocates nothing, and
 * a copy refers to text inside the module that built it, so it stays valid
 * only while that module is loaded. That holds for every remark text that
 * QPublicData hands out. All other texts are plain ASCII and are decoded from
 * an 8-bit literal: one allocation each, and a copy stays valid after the
 * module is unloaded.
 *
 * A text that two places of the suite use is defined twice; where both lie
 * in one group, the second constant carries a "2".
 */

// On ELF the dynamic linker would merge an inline variable of default
// visibility across modules; hidden visibility keeps one set per module, as
// Windows does anyway.
#if defined(__GNUC__) && !defined(_WIN32) && !defined(__CYGWIN__)
#pragma GCC visibility push(hidden)
#define PUBLICSTRINGS_VISIBILITY_PUSHED
#endif

// QString::fromUtf8 rather than the const char * constructor, which
// QT_NO_CAST_FROM_ASCII removes; both decode the same way into one allocation.

/**
 * The suite's shared string constants, one nested namespace per group.
 *
 * The group's name says where a text belongs: Client holds the exam
 * client's labels, PricingDb the pricing database's table names. Every
 * constant is an inline const QString; see publicstrings.h for when each is
 * built and how long a copy stays valid.
 */
namespace PublicStrings
{

/** Keys of download events: a GUID, the program and "_DWONLOAD" (spelled so). */
namespace DownloadKey
{
///@{
/** A download event key. */
inline const QString ExamClient = QString::fromUtf8("{7D3A9C21-5B4E-4F86-A0D2-19C6E8B3F574}_VellExamClient_DWONLOAD");
inline const QString PracticeClient = QString::fromUtf8("{7D3A9C21-5B4E-4F86-A0D2-19C6E8B3F574}_VellPractice_DWONLOAD");
///@}
} // namespace DownloadKey

/** Messages of the download and upload service; read by the error remark table. */
namespace Transfer
{
///@{
/** A message of the download and upload service. */
inline const QString UnsupportedOperation = QStringLiteral("下载或上传时不支持的操作方式");
inline const QString DownloadArgumentCount = QStringLiteral("下载文件时参数数量传入错误");
inline const QString DownloadFailed = QStringLiteral("下载文件失败");
inline const QString DownloadSucceeded = QStringLiteral("下载文件成功");
inline const QString DownloadTimeout = QStringLiteral("下载文件超时，下载失败");
inline const QString UploadTimeout = QStringLiteral("上传文件超时，下载失败");
inline const QString ServiceNotStarted = QStringLiteral("文件下载服务未启动");
inline const QString SendDownloadFailed = QStringLiteral("发送服务器下载消息失败");
inline const QString SendUploadFailed = QStringLiteral("发送服务器上传消息失败");
inline const QString EmptyOssPath = QStringLiteral("message内的Oss文件路径为空");
///@}
} // namespace Transfer

/** The teaching platform: two codes and the labels of its pages and tools. */
namespace Teaching
{
///@{
/** A code or label of the teaching platform. */
inline const QString Coi = QString::fromUtf8("COI");
inline const QString Coli = QString::fromUtf8("COLI");
inline const QString AttendClass = QStringLiteral("上课");
inline const QString Course = QStringLiteral("课程");
inline const QString Instruction = QStringLiteral("教学");
inline const QString Analysis = QStringLiteral("分析");
inline const QString Discover = QStringLiteral("发现");
inline const QString LearningStatus = QStringLiteral("学情");
inline const QString Mine = QStringLiteral("我的");
inline const QString Study = QStringLiteral("学习");
inline const QString Manage = QStringLiteral("管理");
inline const QString CourseCenter = QStringLiteral("课程中心");
inline const QString EnterClassroom = QStringLiteral("进入课堂");
inline const QString Whiteboard = QStringLiteral("电子白板");
inline const QString WhiteboardWeb = QStringLiteral("电子白板web");
inline const QString WhiteboardCpp = QStringLiteral("电子白板C++");
inline const QString PaperPreview = QStringLiteral("试卷预览");
inline const QString VirtualSimulation = QStringLiteral("虚拟仿真");
inline const QString SpeechToText = QStringLiteral("语音转文字");
inline const QString RemoteControlWeb = QStringLiteral("远程控制web");
inline const QString ClassManagement = QStringLiteral("班级管理");
inline const QString ScoreDetails = QStringLiteral("成绩明细");
inline const QString PaperPreview2 = QStringLiteral("试卷预览");
///@}
} // namespace Teaching

/** Codes. */
namespace Codes
{
///@{
/** A code. */
inline const QString C0002_1 = QString::fromUtf8("0002_1");
inline const QString C0000_2 = QString::fromUtf8("0000_2");
inline const QString C0002_2 = QString::fromUtf8("0002_2");
inline const QString C0002_4 = QString::fromUtf8("0002_4");
inline const QString C0004_1 = QString::fromUtf8("0004_1");
inline const QString C0004_2 = QString::fromUtf8("0004_2");
inline const QString TCS_DirLink = QString::fromUtf8("TCS_DirLink");
///@}
} // namespace Codes

/** Keys formed from the suite's name. */
namespace SuiteKey
{
///@{
/** A key formed from the suite's name. */
inline const QString Version = QString::fromUtf8("VellEdu-1.0");
inline const QString UL = QString::fromUtf8("VellEdu-UL");
///@}
} // namespace SuiteKey

/** Labels of the account menu and the exam window. */
namespace AccountMenu
{
///@{
/** A label of the account menu or the exam window. */
inline const QString PersonalCenter = QStringLiteral("个人中心");
inline const QString ScoreHistory = QStringLiteral("历史成绩");
inline const QString ChangePassword = QStringLiteral("修改密码");
inline const QString Feedback = QStringLiteral("意见反馈");
inline const QString AboutUs = QStringLiteral("关于我们");
inline const QString Exit = QStringLiteral("退出");
inline const QString NotLoggedIn = QStringLiteral("未登录");
inline const QString CheckUpdates = QStringLiteral("检查更新");
inline const QString OfficialSite = QStringLiteral("官网");
inline const QString About = QStringLiteral("关于");
inline const QString CandidateInfo = QStringLiteral("考生信息");
inline const QString NameLabel = QStringLiteral("姓名：");
inline const QString Questions = QStringLiteral("试题");
inline const QString ExamFolder = QStringLiteral("数字教学平台考试文件夹");
inline const QString HandingIn = QStringLiteral("正在交卷中，请耐心等待！");
inline const QString HandInProgressTitle = QStringLiteral("交卷进度提示");
///@}
} // namespace AccountMenu

/** File names of the suite's programs; a "d" before ".exe" names the debug build. */
namespace Executable
{
///@{
/** The file name of one of the suite's programs. */
inline const QString ExamClient = QString::fromUtf8("VellExamClient.exe");
inline const QString ExamClientDebug = QString::fromUtf8("VellExamClientd.exe");
inline const QString PracticeClient = QString::fromUtf8("VellPractice.exe");
inline const QString PracticeClientDebug = QString::fromUtf8("VellPracticed.exe");
inline const QString ScoreTool = QString::fromUtf8("VellScoreTool.exe");
inline const QString ScoreToolDebug = QString::fromUtf8("VellScoreToold.exe");
inline const QString Updater = QString::fromUtf8("VellUpdater.exe");
inline const QString UpdaterDebug = QString::fromUtf8("VellUpdaterd.exe");
inline const QString Downloader = QString::fromUtf8("VellDownloader.exe");
inline const QString DownloaderDebug = QString::fromUtf8("VellDownloaderd.exe");
inline const QString ExamServer = QString::fromUtf8("VellExamServer.exe");
///@}
} // namespace Executable

/** File-type suffixes, upper case, without the dot: archives, documents, video, audio and images. */
namespace FileSuffix
{
///@{
/** A file-type suffix, upper case, without the dot. */
inline const QString RAR = QString::fromUtf8("RAR");
inline const QString ZIP = QString::fromUtf8("ZIP");
inline const QString Z7 = QString::fromUtf8("7Z");
inline const QString DOC = QString::fromUtf8("DOC");
inline const QString DOCX = QString::fromUtf8("DOCX");
inline const QString AVI = QString::fromUtf8("AVI");
inline const QString MOV = QString::fromUtf8("MOV");
inline const QString RMVB = QString::fromUtf8("RMVB");
inline const QString RM = QString::fromUtf8("RM");
inline const QString FLV = QString::fromUtf8("FLV");
inline const QString MP4 = QString::fromUtf8("MP4");
inline const QString MPEG = QString::fromUtf8("MPEG");
inline const QString GP3 = QString::fromUtf8("3GP");
inline const QString M4V = QString::fromUtf8("M4V");
inline const QString MKV = QString::fromUtf8("MKV");
inline const QString VOB = QString::fromUtf8("VOB");
inline const QString DAT = QString::fromUtf8("DAT");
inline const QString WMV = QString::fromUtf8("WMV");
inline const QString ASF = QString::fromUtf8("ASF");
inline const QString ASX = QString::fromUtf8("ASX");
inline const QString WAV = QString::fromUtf8("WAV");
inline const QString MP3 = QString::fromUtf8("MP3");
inline const QString FLAC = QString::fromUtf8("FLAC");
inline const QString AAC = QString::fromUtf8("AAC");
inline const QString APE = QString::fromUtf8("APE");
inline const QString MID = QString::fromUtf8("MID");
inline const QString WMA = QString::fromUtf8("WMA");
inline const QString RA = QString::fromUtf8("RA");
inline const QString AIF = QString::fromUtf8("AIF");
inline const QString AIFF = QString::fromUtf8("AIFF");
inline const QString PPT = QString::fromUtf8("PPT");
inline const QString PDF = QString::fromUtf8("PDF");
inline const QString BMP = QString::fromUtf8("BMP");
inline const QString JPG = QString::fromUtf8("JPG");
inline const QString JPEG = QString::fromUtf8("JPEG");
inline const QString PNG = QString::fromUtf8("PNG");
inline const QString GIF = QString::fromUtf8("GIF");
inline const QString PSD = QString::fromUtf8("PSD");
///@}
} // namespace FileSuffix

/** Product codes with a release year or version; "_D" marks the newest of each. */
namespace ProductRelease
{
///@{
/** A product code with a release year or version. */
inline const QString KEV2019 = QString::fromUtf8("KEV2019");
inline const QString KEV2021 = QString::fromUtf8("KEV2021");
inline const QString KEV2021_D = QString::fromUtf8("KEV2021_D");
inline const QString VAS2018 = QString::fromUtf8("VAS2018");
inline const QString VAS2020 = QString::fromUtf8("VAS2020");
inline const QString VAS2022 = QString::fromUtf8("VAS2022");
inline const QString VAS2022_D = QString::fromUtf8("VAS2022_D");
inline const QString HALDENV25 = QString::fromUtf8("HALDENV2.5");
inline const QString HALDENV35 = QString::fromUtf8("HALDENV3.5");
inline const QString HALDENV35_D = QString::fromUtf8("HALDENV3.5_D");
///@}
} // namespace ProductRelease

/** An identifier formed from the maker's name. */
namespace Maker
{
///@{
/** An identifier formed from the maker's name. */
inline const QString ObjectName = QString::fromUtf8("VellObject");
///@}
} // namespace Maker

/** Exam type keys. */
namespace ExamType
{
///@{
/** An exam type key. */
inline const QString Normal = QString::fromUtf8("EXAM_EX_NORMAL_TYPE_NORMAL");
inline const QString Exercises = QString::fromUtf8("EXAM_EX_NORMAL_TYPE_EXERCISES");
inline const QString Train = QString::fromUtf8("EXAM_EX_NORMAL_TYPE_TRAIN");
inline const QString RzMatch = QString::fromUtf8("EXAM_TYPE_RZ_MATCH");
inline const QString Rz = QString::fromUtf8("EXAM_TYPE_RZ");
///@}
} // namespace ExamType

/** Paths and file names; folders end in "/" where the path is a prefix. */
namespace Path
{
///@{
/** A path or file name. */
inline const QString SystemIni = QString::fromUtf8("/config/system.ini");
inline const QString UserDataDir = QString::fromUtf8("/json/UserData/");
inline const QString UserInfoJson = QString::fromUtf8("/json/UserData/UserInfo.json");
inline const QString UserImageJpg = QString::fromUtf8("/json/UserData/UserImage.jpg");
inline const QString InstallSoftDir = QString::fromUtf8("/json/InstallSoft/");
inline const QString SoftInfoJson = QString::fromUtf8("/SoftInfo.json");
inline const QString InstallSoftInfoJson = QString::fromUtf8("/json/InstallSoft/SoftInfo.json");
inline const QString ScoreSoftInfoJson = QString::fromUtf8("/json/InstallSoft/ScoreSoftInfo.json");
inline const QString ExamDataDir = QString::fromUtf8("/json/ExamData/");
inline const QString ExamContentJson = QString::fromUtf8("/ExamContent.json");
inline const QString ExamInfoJson = QString::fromUtf8("/ExamInfo.json");
inline const QString PaperInfoJson = QString::fromUtf8("/PaperInfo.json");
inline const QString MidFileInfoJson = QString::fromUtf8("/MidFileInfo.json");
inline const QString TeachingVideoDir = QString::fromUtf8("/json/TeachingVideo/");
inline const QString TeachingVideoJson = QString::fromUtf8("/TeachingVideo.json");
inline const QString ExamAnswerHtml = QString::fromUtf8("/Html/Navi/html/examAnswer.html");
inline const QString PFToolDir = QString::fromUtf8("/PFTool/");
inline const QString AttachmentDir = QString::fromUtf8("/Temp/Attachment/");
inline const QString TempDir = QString::fromUtf8("/Temp");
inline const QString PFSoftCfg = QString::fromUtf8("/PFTool/PFSoft.cfg");
inline const QString PFCommonErrCfg = QString::fromUtf8("/PFTool/PFCommonErr.cfg");
inline const QString PFCommonErrTipJson = QString::fromUtf8("/PFTool/PFCommonErrTipCfg.json");
inline const QString PFErrTipJson = QString::fromUtf8("/PFErrTipCfg.json");
inline const QString ProgramDataDir = QString::fromUtf8("/ProgramData/Vell/VellEdu/");
inline const QString ConfigIni = QString::fromUtf8("/config.ini");
inline const QString EduNewExam = QString::fromUtf8("edunewexam");
inline const QString ExamRecordDataDir = QString::fromUtf8("/examserver/examrecorddata/");
///@}
} // namespace Path

/** Prompts, messages, buttons and states of the exam and practice client. */
namespace Client
{
///@{
/** A prompt, message, button or state of the exam and practice client. */
inline const QString ConfirmExit = QStringLiteral("确定退出？");
inline const QString ConfirmExitNotHandedIn = QStringLiteral("您尚未交卷，确定退出？");
inline const QString ConfirmExitNoProjectFile = QStringLiteral("您尚未提交工程文件，确定退出？");
inline const QString GuideTitle = QStringLiteral("Vell实训教学平台操作指南");
inline const QString TaskbarTitle = QStringLiteral("Vell实训教学平台任务栏");
inline const QString ExamNotStarted = QStringLiteral("当前考试未开始，请稍后再试！");
inline const QString ExamEnded = QStringLiteral("当前考试已结束！");
inline const QString ExamSystemError = QStringLiteral("考试系统异常，请重新安装和保持网络畅通！");
inline const QString PracticalSoftwareMissing = QStringLiteral("实操软件未安装！");
inline const QString ExamIdError = QStringLiteral("考试信息（id）异常！");
inline const QString NoExamPermission = QStringLiteral("没有权限进入考试！");
inline const QString DataTimeout = QStringLiteral("获取数据超时！");
inline const QString NetworkInterrupted = QStringLiteral("网络中断！");
inline const QString InvalidHostName = QStringLiteral("无效的主机名！");
inline const QString UnknownNetworkError = QStringLiteral("检测到与网络相关的未知错误！");
inline const QString ExamParameterError = QStringLiteral("考试参数错误，直接退出！");
inline const QString HandInAgainOrObjectiveZero = QStringLiteral("请重新交卷，否则客观题将得0分!");
inline const QString HandInObjectiveExtractFailed = QStringLiteral("交卷异常，客观题作答数据提取失败！");
inline const QString ScoreNormalCode = QStringLiteral("PF_NE_001");
inline const QString ScoreNormal = QStringLiteral("评分正常");
inline const QString SaveObjectiveExtractFailed = QStringLiteral("保存异常，客观题作答数据提取失败！");
inline const QString SaveAgainOrAnswersLost = QStringLiteral("请重新保存，否则作答数据无法记录！");
inline const QString NetworkNotConnected = QStringLiteral("网络未链接！");
inline const QString DownloadInstallManager = QStringLiteral("下载安装管理");
inline const QString TotalScoreFailed = QStringLiteral("获取总得分失败！");
inline const QString HandInScoringFailed = QStringLiteral("交卷评分失败、超时、不存在！");
inline const QString HandInScoringTimeout = QStringLiteral("交卷评分超时!");
inline const QString HandInDataMissing = QStringLiteral("交卷数据数据不存在!");
inline const QString Reselect = QStringLiteral("重新选择");
inline const QString SelectAnswerFolder = QStringLiteral("选择作答工程文件夹");
inline const QString AddProjectFile = QStringLiteral("添加工程文件");
inline const QString SelectAnswerFile = QStringLiteral("选择作答工程文件");
inline const QString WrongProjectFileSelected = QStringLiteral("选择的工程文件有误，请重新选择！");
inline const QString SpecialCharactersInPath
    = QStringLiteral("选择的文件夹名称或路径存在特殊字符\"_ .\"，请重新选择！");
inline const QString NoProjectFileSelected = QStringLiteral("没有选择工程文件，请先选择再提交！");
inline const QString SubmittedFileMissing = QStringLiteral("提交的工程文件不存在或已被删除！");
inline const QString ReselectAndSubmit = QStringLiteral("请重新选择并提交工程文件！");
inline const QString PracticeAlreadyOpen
    = QStringLiteral("当前有打开中的练习，无法打开新的练习。\n需退出打开的练习后才能打开新的练习。");
inline const QString HandIn = QStringLiteral("交卷");
inline const QString ContinueAnswering = QStringLiteral("继续作答");
inline const QString ContinueHandingIn = QStringLiteral("继续交卷");
inline const QString Exit = QStringLiteral("退出");
inline const QString SelectAnswerProject = QStringLiteral("选择作答工程");
inline const QString NoAnswerFileSelected = QStringLiteral("未选择作答工程文件。");
inline const QString SelectAnswerFileOrPracticalZero = QStringLiteral("请选择作答的工程文件，否则实操题将得0分!");
inline const QString AnswerFileMissingReselect
    = QStringLiteral("选择的作答工程文件不存在，请重新选择作答文件，否则实操题将得0分!");
inline const QString AnswerFileMissing = QStringLiteral("作答工程文件不存在。");
inline const QString CheckProjectBeforeHandIn
    = QStringLiteral("请检查提交的工程是否绘制模型、套取了清单、填写了工程量表达式，并重新汇总计算保存后再交卷。");
inline const QString SaveFailedNetwork = QStringLiteral("保存异常，请保持网络畅通再试！");
inline const QString CannotReplaceFile = QStringLiteral("无法替换文件，请查看该文件是否正在使用！");
inline const QString AnswerSaved = QStringLiteral("保存作答成功");
inline const QString InvalidUrl = QStringLiteral("无效的URL链接地址");
inline const QString OpenFailedMissing = QStringLiteral("文件不存在，打开失败！");
inline const QString Launch = QStringLiteral("启动");
inline const QString ErrorCodeArg = QStringLiteral("错误编码：%1");
inline const QString HintArg = QStringLiteral("提示：%1");
inline const QString RemainingEntriesArg = QStringLiteral("剩余进入考试次数：%1次");
inline const QString RemainingEntriesHintArg = QStringLiteral("提示：在本考试时间内，您还有%1次进入考试作答的机会。");
inline const QString HandedInAwaitResultsHtml
    = QStringLiteral("<p align=\"center\">交卷成功!</p>请等待考试组委会公布考试成绩。");
inline const QString HandedInSeeWebsiteHtml
    = QStringLiteral("<p align=\"center\">交卷成功!</p>考试结束后可登录教学平台网站查看成绩。");
inline const QString HandedIn = QStringLiteral("交卷成功!");
inline const QString Saved = QStringLiteral("保存成功!");
inline const QString Submit = QStringLiteral("提交");
inline const QString SaveDraft = QStringLiteral("暂存");
inline const QString HandIn2 = QStringLiteral("交卷");
inline const QString AnswerDuration = QStringLiteral("作答时长");
inline const QString TimeToHandIn = QStringLiteral("距离交卷还有");
inline const QString Downloading = QStringLiteral("正在下载");
inline const QString DownloadFinished = QStringLiteral("下载完成");
inline const QString DownloadFailed = QStringLiteral("下载失败");
inline const QString WaitingForDownload = QStringLiteral("等待下载");
inline const QString Installing = QStringLiteral("安装中...");
inline const QString InstallFinished = QStringLiteral("安装完成");
inline const QString InstallFailed = QStringLiteral("安装失败");
inline const QString WaitingForInstall = QStringLiteral("等待安装");
inline const QString EnterPracticeDesktop = QStringLiteral("单击进入练习桌面");
inline const QString AssistantMissing = QStringLiteral("Vell智能客服助手未安装，请安装后再试！");
inline const QString UnclosedConfirmExitArg = QStringLiteral("存在未关闭的%1，是否继续退出！");
inline const QString Homework = QStringLiteral("作业");
inline const QString Exam = QStringLiteral("考试");
inline const QString Practice = QStringLiteral("练习");
inline const QString BackToClassroom = QStringLiteral("返回课堂");
inline const QString BackToPractice = QStringLiteral("返回练习");
inline const QString BackToCourseware = QStringLiteral("返回课件");
inline const QString NoHandInPermission = QStringLiteral("没有权限交卷！");
inline const QString HandInError = QStringLiteral("交卷异常！");
inline const QString AnswerScoreError = QStringLiteral("获取作答成绩异常！");
inline const QString ScoreReportUploadError = QStringLiteral("上传评分报告异常！");
inline const QString ProjectFileUploadError = QStringLiteral("上传工程文件异常！");
///@}
} // namespace Client

/** Scoring and parsing status messages; all but GeneralParseSucceeded are read by the error remark table. */
namespace ScoreStatus
{
///@{
/** A scoring or parsing status message. */
inline const QString DefaultInitialValue = QStringLiteral("评分过程默认初始值");
inline const QString ScoredFileNormal = QStringLiteral("待评分工程文件正常");
inline const QString StandardFileNormal = QStringLiteral("评分标准工程文件正常");
inline const QString ScoredFileMissing = QStringLiteral("待评分工程文件不存在");
inline const QString StandardFileMissing = QStringLiteral("评分标准工程文件不存在");
inline const QString ScoredFileUnpackFailed = QStringLiteral("待评分工程文件解压失败");
inline const QString StandardFileUnpackFailed = QStringLiteral("评分标准工程文件解压失败");
inline const QString ScoredFileUnrecognised = QStringLiteral("待评分工程文件不识别");
inline const QString StandardFileUnrecognised = QStringLiteral("评分标准工程文件不识别");
inline const QString ScoredFileNoBillItems = QStringLiteral("待评分工程文件未套清单");
inline const QString StandardFileNoBillItems = QStringLiteral("评分标准工程文件未套清单");
inline const QString ScoredFileNotSummed = QStringLiteral("待评分工程文件未汇总计算");
inline const QString StandardFileNotSummed = QStringLiteral("评分标准工程文件未汇总计算");
inline const QString ScoredFileProjectInfoDbFailed = QStringLiteral("待评分工程文件工程信息数据库解析失败");
inline const QString StandardFileProjectInfoDbFailed = QStringLiteral("评分标准工程文件工程信息数据库解析失败");
inline const QString ScoredFileBillQuantityDbFailed = QStringLiteral("待评分工程文件清单量数据库解析失败");
inline const QString StandardFileBillQuantityDbFailed = QStringLiteral("评分标准工程文件清单量数据库解析失败");
inline const QString ParsedFileMissing = QStringLiteral("待解析工程文件不存在");
inline const QString ParsedFileNormal = QStringLiteral("待解析工程文件正常");
inline const QString ParsedFileUnpackFailed = QStringLiteral("待解析工程文件解压失败");
inline const QString ParsedFileSuffixUnrecognised = QStringLiteral("待解析工程文件扩展名不识别");
inline const QString ParsedFileNoBillItems = QStringLiteral("待解析工程文件未套清单");
inline const QString ParsedFileNotSummed = QStringLiteral("待解析工程文件未汇总计算");
inline const QString ParsedFileProjectInfoDbFailed = QStringLiteral("待解析工程文件工程信息数据库解析失败");
inline const QString ParsedFileBillQuantityDbFailed = QStringLiteral("待解析工程文件清单量数据库解析失败");
inline const QString ParsedFileArgumentCountError = QStringLiteral("待解析工程文件传入参数数量错误");
inline const QString ScoringArgumentCountError = QStringLiteral("启动评分功能时传入参数数量错误");
inline const QString ScoringFinished = QStringLiteral("工程评分结束");
inline const QString StandardExported = QStringLiteral("导出评分标准正常");
inline const QString ReportExported = QStringLiteral("导出评分报告正常");
inline const QString StandardExportFailed = QStringLiteral("导出评分标准失败");
inline const QString StandardFileParseFailed = QStringLiteral("评分标准工程文件解析失败");
inline const QString ParsedProjectFileParseFailed = QStringLiteral("待解析工程工程文件解析失败");
inline const QString ScoredFileParseFailed = QStringLiteral("待评分工程文件解析失败");
inline const QString StandardFileParseFailed2 = QStringLiteral("评分标准工程文件解析失败");
inline const QString ScoredFileOpenFailed = QStringLiteral("待评分工程文件打开操作失败");
inline const QString StandardFileOpenFailed = QStringLiteral("评分标准工程文件打开操作失败");
inline const QString StandardFileTypeMismatch = QStringLiteral("评分标准工程文件类型匹配错误");
inline const QString ScoredFileProjectInfoDbFailed2 = QStringLiteral("待评分工程文件工程信息数据库解析失败");
inline const QString StandardFileProjectInfoDbFailed2 = QStringLiteral("评分标准工程文件工程信息数据库解析失败");
inline const QString ParsedFileProjectInfoDbFailed2 = QStringLiteral("待解析工程文件工程信息数据库解析失败");
inline const QString ScoredFileBillQuantityDbFailed2 = QStringLiteral("待评分工程文件清单量数据库解析失败");
inline const QString StandardFileBillQuantityDbFailed2 = QStringLiteral("评分标准工程文件清单量数据库解析失败");
inline const QString ParsedFileBillQuantityDbFailed2 = QStringLiteral("待解析工程文件清单量数据库解析失败");
inline const QString ScoredFileParseCrashed = QStringLiteral("待评分工程文件解析过程中崩溃");
inline const QString StandardFileParseCrashed = QStringLiteral("评分标准工程文件解析过程中崩溃");
inline const QString ParsedFileParseCrashed = QStringLiteral("待解析工程文件解析过程中崩溃");
inline const QString ProjectTypeMismatch = QStringLiteral("工程类型与标准工程类型不一致");
inline const QString GeneralParseSucceeded = QStringLiteral("工程文件通用解析成功");
inline const QString StandardDataParseError = QStringLiteral("评分标准文件数据解析错误");
inline const QString ScoredDataParseError = QStringLiteral("待评分文件数据解析错误");
inline const QString NoDrawingObjects = QStringLiteral("未画图元");
inline const QString CalculationErrorTooLarge = QStringLiteral("计算误差过大");
inline const QString ProjectFileNoBillItems = QStringLiteral("工程文件未套工程量清单");
inline const QString ProjectFileNotSummed = QStringLiteral("工程文件未汇总计算");
inline const QString ProjectInfoDbFailed = QStringLiteral("工程信息数据库解析失败");
inline const QString BillQuantityDbFailed = QStringLiteral("清单量数据库解析失败");
inline const QString ProjectFileUnpackError = QStringLiteral("工程文件解压错误");
inline const QString BillQuantityDbFailed2 = QStringLiteral("清单量数据库解析失败");
inline const QString ProjectInfoDbFailed2 = QStringLiteral("工程信息数据库解析失败");
///@}
} // namespace ScoreStatus

/** Messages of the production service and the production component; read by the error remark table. */
namespace Production
{
///@{
/** A message of the production service or the production component. */
inline const QString ServiceMissing = QStringLiteral("生产服务不存在");
inline const QString ServiceBadArguments = QStringLiteral("生产服务参数输入有误");
inline const QString ServiceAborted = QStringLiteral("生产服务运行异常，生产中断退出");
inline const QString ServiceDataFailed = QStringLiteral("生产服务运行完成，但生产数据失败");
inline const QString ServiceProjectFileFailed = QStringLiteral("生产服务运行完成，但生产阶段工程文件失败");
inline const QString ServiceCutConfigMissing = QStringLiteral("生产服务切割工程所需配置数据不存在");
inline const QString ZobServiceMissing = QStringLiteral("ZOB工程文件生产服务不存在");
inline const QString ZobServiceRanNormally = QStringLiteral("ZOB工程文件生产服务运行过程中正常");
inline const QString ZobServiceRanAbnormally = QStringLiteral("ZOB工程文件生产服务运行过程中异常");
inline const QString ComponentNormal = QStringLiteral("ZOB生产组件运行正常");
inline const QString ComponentBadArguments = QStringLiteral("ZOB生产组件传入参数错误");
inline const QString ComponentBadPath = QStringLiteral("ZOB生产组件文件路径错误");
inline const QString ComponentProjectOpenFailed = QStringLiteral("ZOB生产组件工程打开失败");
inline const QString ComponentJsonParseFailed = QStringLiteral("ZOB生产组件json文件解析失败");
inline const QString ComponentCopyFailed = QStringLiteral("ZOB生产组件拷贝工程文件出错");
inline const QString ComponentRoomAttachmentsFailed = QStringLiteral("ZOB生产组件获取房间依附构件失败");
inline const QString ComponentSummaryFailed = QStringLiteral("ZOB生产组件汇总计算失败");
inline const QString ComponentValidityCheckFailed = QStringLiteral("ZOB生产组件图元合法性检查失败");
inline const QString ComponentCivilSummaryFailed = QStringLiteral("ZOB生产组件土建汇总失败");
inline const QString ComponentRebarSummaryFailed = QStringLiteral("ZOB生产组件钢筋汇总失败");
inline const QString ComponentCivilLibraryFailed = QStringLiteral("ZOB生产组件土建库加载失败");
inline const QString ComponentRebarLibraryFailed = QStringLiteral("ZOB生产组件钢筋库加载失败");
inline const QString ComponentDeleteElementFailed = QStringLiteral("ZOB生产组件删除构件失败");
inline const QString ComponentDeleteObjectFailed = QStringLiteral("ZOB生产组件删除图元失败");
inline const QString ZobProjectOpenFailed = QStringLiteral("ZOB工程打开失败");
inline const QString ZobProjectExportFailed = QStringLiteral("ZOB工程数据导出失败");
inline const QString ZobProjectInfoCheckFailed = QStringLiteral("ZOB工程信息校验失败");
inline const QString ZobDataCompressFailed = QStringLiteral("ZOB中间生产数据压缩失败");
inline const QString ComponentUnknownError = QStringLiteral("ZOB生产组件未知错误");
///@}
} // namespace Production

/** Run states of the scoring programs; read by the error remark table. */
namespace ScoreRun
{
///@{
/** A run state of the scoring programs. */
inline const QString NoIdleThread = QStringLiteral("没有空闲的处理线程");
inline const QString InitialState = QStringLiteral("评分软件运行初始状态");
inline const QString Timeout = QStringLiteral("评分软件运行超时，自动退出");
inline const QString KEVPFNormal = QStringLiteral("KEVPF运行过程中正常");
inline const QString KEVPFAbnormal = QStringLiteral("KEVPF运行过程中异常");
inline const QString FEXPFNormal = QStringLiteral("FEXPF运行过程中正常");
inline const QString FEXPFAbnormal = QStringLiteral("FEXPF运行过程中异常");
inline const QString WILPFNormal = QStringLiteral("WILPF运行过程中正常");
inline const QString WILPFAbnormal = QStringLiteral("WILPF运行过程中异常");
inline const QString ZOBPFNormal = QStringLiteral("ZOBPF运行过程中正常");
inline const QString ZOBPFAbnormal = QStringLiteral("ZOBPF运行过程中异常");
inline const QString HaldenV25Normal = QStringLiteral("HALDEN评分软件V2.5运行过程中正常");
inline const QString HaldenV25Abnormal = QStringLiteral("HALDEN评分软件V2.5运行过程中异常");
inline const QString HaldenV35Normal = QStringLiteral("HALDEN评分软件V3.5运行过程中正常");
inline const QString HaldenV35Abnormal = QStringLiteral("HALDEN评分软件V3.5运行过程中异常");
inline const QString PricingNormal = QStringLiteral("计价评分软件运行过程中正常");
inline const QString PricingAbnormal = QStringLiteral("计价评分软件运行过程中异常");
inline const QString ParserNormal = QStringLiteral("解析软件运行过程中正常");
inline const QString ParserAbnormal = QStringLiteral("解析评分软件运行过程中异常");
///@}
} // namespace ScoreRun

/** The fallback text of QPublicData::GetStatusByType, a web host and the error tip file. */
namespace Common
{
/** The fallback text of QPublicData::GetStatusByType. */
inline const QString UnknownError = QStringLiteral("未知错误");
/** The web host. */
inline const QString WebHost = QStringLiteral("www.example.com");
/** The error tip file. */
inline const QString ErrorTipConfigCsv = QStringLiteral("/config/errTipConfig.csv");
} // namespace Common

/** Messages of the upload to the cost cloud; read by the error remark table. */
namespace CostCloud
{
///@{
/** A message of the upload to the cost cloud. */
inline const QString UploadSucceeded = QStringLiteral("上传造价云文件成功");
inline const QString UploadFailed = QStringLiteral("上传造价云文件失败");
inline const QString UploadTimeout = QStringLiteral("上传造价云文件超时");
inline const QString FileIdFailed = QStringLiteral("获取上传造价云文件ID失败");
inline const QString ConfirmSucceeded = QStringLiteral("上传造价云结果确认到中台成功");
inline const QString ConfirmFailed = QStringLiteral("上传造价云结果确认到中台失败");
inline const QString InfoFailed = QStringLiteral("获取上传造价云信息失败");
///@}
} // namespace CostCloud

/** Number texts. */
namespace NumberText
{
///@{
/** A number text. */
inline const QString Hundred = QString::fromUtf8("100.0000");
inline const QString Zero = QString::fromUtf8("0.0000");
///@}
} // namespace NumberText

/** Names in project databases: files, tables and fields, and one message. */
namespace ProjectDb
{
///@{
/** A file, table or field name of project databases; one of them is a message. */
inline const QString Unit = QString::fromUtf8("Unit");
inline const QString Quantity = QString::fromUtf8("Quantity");
inline const QString ProjectDataVRX = QString::fromUtf8("ProjectData.VRX");
inline const QString BarInfoDataVRX = QString::fromUtf8("BarInfoData.VRX");
inline const QString QuantityVRX = QString::fromUtf8("Quantity.VRX");
inline const QString ApplyWorkDataVRX = QString::fromUtf8("ApplyWorkData.VRX");
inline const QString VersionInfo = QString::fromUtf8("VersionInfo");
inline const QString WorkItems = QString::fromUtf8("WorkItems");
inline const QString ElementTypeDict = QString::fromUtf8("ElementTypeDict");
inline const QString HelpInfo = QString::fromUtf8("HelpInfo");
inline const QString Floor = QString::fromUtf8("Floor");
inline const QString Region = QString::fromUtf8("Region");
inline const QString ReportEntTable = QString::fromUtf8("ReportEntTable");
inline const QString BarTable = QString::fromUtf8("BarTable");
inline const QString ProductReportEnt = QString::fromUtf8("KEVReportEnt");
inline const QString BQEntWorkSumQty = QString::fromUtf8("BQEntWorkSumQty");
inline const QString BQEDOQty = QString::fromUtf8("BQEDOQty");
inline const QString ElementDrawObj = QString::fromUtf8("ElementDrawObj");
inline const QString SoftwareVersion = QString::fromUtf8("SoftwareVersion");
inline const QString SaveTime = QString::fromUtf8("SaveTime");
inline const QString ProductVersion = QString::fromUtf8("ProductVersion");
inline const QString DateTime = QString::fromUtf8("DateTime");
inline const QString Description = QString::fromUtf8("Description");
inline const QString ID = QString::fromUtf8("ID");
inline const QString ParentID = QString::fromUtf8("ParentID");
inline const QString Code = QString::fromUtf8("Code");
inline const QString RegionID = QString::fromUtf8("RegionID");
inline const QString Bar3D = QString::fromUtf8("Bar3D");
inline const QString ProductReportQtyTable = QString::fromUtf8("KEVReportQtyTable");
inline const QString Category = QString::fromUtf8("Category");
inline const QString Name = QString::fromUtf8("Name");
inline const QString EntTypeID = QString::fromUtf8("EntTypeID");
inline const QString EdoIDList = QString::fromUtf8("EdoIDList");
inline const QString Feature = QString::fromUtf8("Feature");
inline const QString ProjectDataVRXMissing = QStringLiteral("ProjectData.VRX数据库不存在");
///@}
} // namespace ProjectDb

/** Column headers of scoring reports. */
namespace ReportColumn
{
///@{
/** A column header of scoring reports. */
inline const QString FileName = QStringLiteral("文件名");
inline const QString Points = QStringLiteral("分数");
inline const QString BasePoints = QStringLiteral("基础分");
inline const QString VersionNumber = QStringLiteral("版本号");
inline const QString SystemUser = QStringLiteral("系统用户名");
inline const QString SaveTime = QStringLiteral("保存时间");
inline const QString Element = QStringLiteral("构件");
inline const QString ElementType = QStringLiteral("构件类型");
inline const QString ItemName = QStringLiteral("项目名称");
inline const QString ItemFeature = QStringLiteral("项目特征");
inline const QString ObjectCount = QStringLiteral("图元数量");
inline const QString AllocatedPoints = QStringLiteral("分配分数");
inline const QString Unit = QStringLiteral("单位");
inline const QString Locked = QStringLiteral("锁定");
inline const QString BillName = QStringLiteral("清单名称");
inline const QString StandardQuantity = QStringLiteral("标准工程量");
inline const QString Quantity = QStringLiteral("工程量");
inline const QString DeviationPercent = QStringLiteral("偏差（%）");
inline const QString StandardPoints = QStringLiteral("标准分");
inline const QString Score = QStringLiteral("得分");
inline const QString ScoreAnalysis = QStringLiteral("得分分析");
inline const QString RegistrationNo = QStringLiteral("报名序号");
inline const QString SchoolName = QStringLiteral("院校全称");
inline const QString PreparerA = QStringLiteral("编制人甲姓名");
inline const QString PreparerB = QStringLiteral("编制人乙姓名");
inline const QString Score2 = QStringLiteral("得分");
inline const QString Remarks = QStringLiteral("备注信息");
inline const QString Name = QStringLiteral("名称");
inline const QString StandardValue = QStringLiteral("标准值");
inline const QString Item = QStringLiteral("项目");
inline const QString ErrorMessage = QStringLiteral("错误信息");
inline const QString AnswerValue = QStringLiteral("作答值");
inline const QString Number = QStringLiteral("编号");
///@}
} // namespace ReportColumn

/** Progress messages and actions of the scoring tool. */
namespace ScoreTool
{
///@{
/** A progress message or action of the scoring tool. */
inline const QString ImportingStandard = QStringLiteral("正在导入标准工程文件，请耐心等待！");
inline const QString ClosingProject = QStringLiteral("正在关闭工程，请耐心等待！");
inline const QString LoadingProjectArgs = QStringLiteral("正在加载第%1个工程文件，总共%2个");
inline const QString ScoringProjectArgs = QStringLiteral("正在计算评分第%1个工程文件，总共%2个");
inline const QString LoadingFirstProject = QStringLiteral("正在加载第1个工程文件");
inline const QString ScoringFirstProject = QStringLiteral("正在计算评分第1个工程文件");
inline const QString AddByFolder = QStringLiteral("按目录添加");
inline const QString ExportScoredProjects = QStringLiteral("导出评分工程");
inline const QString ExportScoreResults = QStringLiteral("导出评分结果");
inline const QString ExportScoreReport = QStringLiteral("导出评分报告");
inline const QString CalculateScore = QStringLiteral("计算得分");
inline const QString DeleteScoredProject = QStringLiteral("删除评分工程");
inline const QString RemoveProject = QStringLiteral("移除工程");
inline const QString ClearProjects = QStringLiteral("清空工程");
inline const QString EmptyProject = QStringLiteral("空工程");
///@}
} // namespace ScoreTool

/** Sections of a pricing document. */
namespace PricingSection
{
///@{
/** A section of a pricing document. */
inline const QString DivisionItems = QStringLiteral("分部分项");
inline const QString MeasureItems = QStringLiteral("措施项目");
inline const QString OtherItems = QStringLiteral("其他项目");
inline const QString CostSummary = QStringLiteral("费用汇总");
inline const QString Budget = QStringLiteral("预算书");
inline const QString EquipmentPurchase = QStringLiteral("设备购置费");
inline const QString OtherConstructionCosts = QStringLiteral("建设其他费");
inline const QString ResourceAdjustment = QStringLiteral("人材机调整");
///@}
} // namespace PricingSection

/** Scoring and pricing columns: allocation, prices, contract and settlement quantities. */
namespace PricingColumn
{
///@{
/** A scoring or pricing column. */
inline const QString AllocationRatio = QStringLiteral("分配比例");
inline const QString BasePoints = QStringLiteral("基准分");
inline const QString ScoreRangePercent = QStringLiteral("得分范围(%)");
inline const QString FullScoreRangePercent = QStringLiteral("满分范围(%)");
inline const QString Code = QStringLiteral("编码");
inline const QString Feature = QStringLiteral("特征");
inline const QString UnitPrice = QStringLiteral("综合单价");
inline const QString SequenceNo = QStringLiteral("序号");
inline const QString Amount = QStringLiteral("金额");
inline const QString CumulativeQuantity = QStringLiteral("累计完成量");
inline const QString CumulativeAmount = QStringLiteral("累计完成合价");
inline const QString SizeAndModel = QStringLiteral("规格型号");
inline const QString Category = QStringLiteral("类别");
inline const QString CumulativePriceDifference = QStringLiteral("累计价差");
inline const QString ContractMarketPrice = QStringLiteral("合同不含税市场价");
inline const QString ContractQuantity = QStringLiteral("合同工程量");
inline const QString SettlementQuantity = QStringLiteral("结算工程量");
inline const QString QuantityDifference = QStringLiteral("量差");
inline const QString SettlementAmount = QStringLiteral("结算合价");
inline const QString SettlementUnitPrice = QStringLiteral("结算单价");
inline const QString PriceDifferenceTotal = QStringLiteral("价差合计");
inline const QString ProjectQuantityDifference = QStringLiteral("工程量差");
inline const QString ChangeAmount = QStringLiteral("增减金额");
///@}
} // namespace PricingColumn

/** Scoring deduction rules. */
namespace Deduction
{
///@{
/** A scoring deduction rule. */
inline const QString MissingItemNoScore = QStringLiteral("缺少评分项，不得分");
inline const QString ExtraItemDeduct = QStringLiteral("存在多余评分项，扣分");
inline const QString RepeatedItemDeduct = QStringLiteral("评分项重复存在，扣分");
inline const QString RepeatedWorkItemNoScore = QStringLiteral("存在重复工作项，不得分");
inline const QString DeductToZero = QStringLiteral("分数扣减至0");
inline const QString ExtraItemNoScore = QStringLiteral("存在多余评分项，不得分");
///@}
} // namespace Deduction

/** Names in pricing project databases: files, tables and fields. */
namespace PricingDb
{
///@{
/** A name in pricing project databases. */
inline const QString BusinessDB = QString::fromUtf8("BusinessDB");
inline const QString BidFile = QString::fromUtf8("Bid.VLD");
inline const QString VasFile = QString::fromUtf8("VAS.VLD");
inline const QString Option = QString::fromUtf8("Option");
inline const QString BidNode = QString::fromUtf8("BidNode");
inline const QString FBFX_BQItemTitle = QString::fromUtf8("FBFX:BQItemTitle");
inline const QString FBFX_BQItem = QString::fromUtf8("FBFX:BQItem");
inline const QString CSXM_MeasureItemTitle = QString::fromUtf8("CSXM:MeasureItemTitle");
inline const QString CSXM_MeasureItem = QString::fromUtf8("CSXM:MeasureItem");
inline const QString OtherItemTitle = QString::fromUtf8("OtherItemTitle");
inline const QString OtherItem = QString::fromUtf8("OtherItem");
inline const QString Summary = QString::fromUtf8("Summary");
inline const QString EquipmentPurchaseSummary = QString::fromUtf8("EquipmentPurchaseSummary");
inline const QString BidOtherItem = QString::fromUtf8("BidOtherItem");
inline const QString BidOtherItemTitle = QString::fromUtf8("BidOtherItemTitle");
inline const QString FBFX_NormItemTitle = QString::fromUtf8("FBFX:NormItemTitle");
inline const QString FBFX_NormItem = QString::fromUtf8("FBFX:NormItem");
inline const QString Resource = QString::fromUtf8("Resource");
inline const QString JS_Option = QString::fromUtf8("JS_Option");
inline const QString JS_RGPoint = QString::fromUtf8("JS_RGPoint");
inline const QString JS_GXPoint = QString::fromUtf8("JS_GXPoint");
inline const QString JS_CLPoint = QString::fromUtf8("JS_CLPoint");
inline const QString JS_ZGPoint = QString::fromUtf8("JS_ZGPoint");
inline const QString GrossRateTypeDict = QString::fromUtf8("GrossRateTypeDict");
inline const QString Version = QString::fromUtf8("Version");
inline const QString BidNodeID = QString::fromUtf8("BidNodeID");
inline const QString NodeType = QString::fromUtf8("NodeType");
inline const QString NodeName = QString::fromUtf8("NodeName");
inline const QString TradeTypeID = QString::fromUtf8("TradeTypeID");
inline const QString PID = QString::fromUtf8("PID");
inline const QString SummaryID = QString::fromUtf8("SummaryID");
inline const QString BQItemTitleID = QString::fromUtf8("BQItemTitleID");
inline const QString Rate = QString::fromUtf8("Rate");
inline const QString Spec = QString::fromUtf8("Spec");
inline const QString MeasureItemTitleID = QString::fromUtf8("MeasureItemTitleID");
inline const QString MeasureItemID = QString::fromUtf8("MeasureItemID");
inline const QString Amount = QString::fromUtf8("Amount");
inline const QString CostCode = QString::fromUtf8("CostCode");
inline const QString SequenceNo = QString::fromUtf8("SequenceNo");
inline const QString OtherItemTitleID = QString::fromUtf8("OtherItemTitleID");
inline const QString NormItemTitleID = QString::fromUtf8("NormItemTitleID");
inline const QString NormMarketRate = QString::fromUtf8("NormMarketRate");
inline const QString UnderscoreCode = QString::fromUtf8("_Code");
inline const QString SeqNo = QString::fromUtf8("SeqNo");
inline const QString BidOtherItemTitleID = QString::fromUtf8("BidOtherItemTitleID");
inline const QString JL_FinishedData = QString::fromUtf8("JL_FinishedData");
inline const QString MarketRate = QString::fromUtf8("MarketRate");
inline const QString JL_FinishedBalanceAmount = QString::fromUtf8("JL_FinishedBalanceAmount");
inline const QString JS_ContractQuantity = QString::fromUtf8("JS_ContractQuantity");
inline const QString AutoPrecQuantity = QString::fromUtf8("AutoPrecQuantity");
inline const QString BQQuantityReserveZero = QString::fromUtf8("BQQuantityReserveZero");
inline const QString AutoPrecision = QString::fromUtf8("AutoPrecision");
inline const QString Precision = QString::fromUtf8("Precision");
inline const QString JS_HTType = QString::fromUtf8("JS_HTType");
inline const QString JL_HTType = QString::fromUtf8("JL_HTType");
inline const QString JS_UnifiedAdjust = QString::fromUtf8("JS_UnifiedAdjust");
inline const QString JS_BalanceAmount = QString::fromUtf8("JS_BalanceAmount");
inline const QString JS_FinishedData = QString::fromUtf8("JS_FinishedData");
inline const QString JS_ResPeriodData = QString::fromUtf8("JS_ResPeriodData");
inline const QString JS_CurPeriodBalanceAmount = QString::fromUtf8("JS_CurPeriodBalanceAmount");
inline const QString AuditingDeltaQuantity = QString::fromUtf8("AuditingDeltaQuantity");
inline const QString AuditingDeltaAmount = QString::fromUtf8("AuditingDeltaAmount");
inline const QString AuditingProductType = QString::fromUtf8("AuditingProductType");
inline const QString JL_FinishedAmount = QString::fromUtf8("JL_FinishedAmount");
inline const QString RateDetail = QString::fromUtf8("RateDetail");
inline const QString AmountDetail = QString::fromUtf8("AmountDetail");
inline const QString GrossRateTypeID = QString::fromUtf8("GrossRateTypeID");
///@}
} // namespace PricingDb

/** Labels and messages of reports; FileDamaged is read by the error remark table. */
namespace ReportLabel
{
///@{
/** A label or message of reports. */
inline const QString TotalItems = QStringLiteral("总评分项");
inline const QString ProjectWorks = QStringLiteral("项目工程");
inline const QString UnitWorks = QStringLiteral("单位工程");
inline const QString ProjectTypeMismatch = QStringLiteral("工程类型与标准工程类型不一致");
inline const QString ProjectInfo = QStringLiteral("项目信息");
inline const QString ContractInfo = QStringLiteral("合同信息");
inline const QString EquipmentAndConstruction = QStringLiteral("设备购置及建设费");
inline const QString FileDamaged = QStringLiteral("文件已损坏");
///@}
} // namespace ReportLabel

} // namespace PublicStrings

#if defined(PUBLICSTRINGS_VISIBILITY_PUSHED)
#pragma GCC visibility pop
#undef PUBLICSTRINGS_VISIBILITY_PUSHED
#endif

#endif // PUBLICSTRINGS_H
