/*
 * Gives numeric status and error ids the remark texts that the registry hands out. Ids and texts
 * sit in one constant table, which InitErrorIdRemark() copies row by row into m_mapErrorIdRemark;
 * the constructor runs it before it fills the other tables. From then on GetRemarkByErrorId() and
 * GetStatusByType() read the map alone, so a row added to the table reaches them with no other
 * change. The table is shared by all registries in the process, while each registry has a map of
 * its own.
 */
#include "qpublicdata.h"

#include "publicstrings.h"

namespace
{

// Pairs a number with an address, so a row allocates nothing and copies no text. The QString it
// points to must outlive the row and must be constructed by the time a registry is built.
struct Remark
{
    // Has to be unique in the table: QMap::insert() replaces the value of a key it already holds,
    // so a second row with the same id would silently win over the first.
    int errorId;
    // Not owned, and dereferenced without a null check, so each row has to name a constant.
    // Because only the address is stored, building the table reads no QString, whatever the order
    // in which static objects are initialised.
    const QString *text;
};

// One constant per row. Where a text is defined twice, the lower id takes the
// first constant and the higher id the second.
using namespace PublicStrings;
// Row order has no effect on lookups, as the map sorts by id; 600 may stand between 509 and 506.
// The ids have gaps, and an id in a gap counts as unknown: for 1048 GetRemarkByErrorId() gives a
// null string, or false in its two-argument form, while GetStatusByType() falls back to its
// default text. As an example of a text with two constants, 1031 takes StandardFileParseFailed and
// 1034 takes StandardFileParseFailed2.
const Remark s_remarks[] = {
    // The download and upload service.
    {500, &Transfer::UnsupportedOperation},
    {501, &Transfer::DownloadArgumentCount},
    {502, &Transfer::DownloadFailed},
    {503, &Transfer::DownloadSucceeded},
    {504, &Transfer::DownloadTimeout},
    {509, &Transfer::UploadTimeout},
    {600, &Transfer::EmptyOssPath},
    {506, &Transfer::ServiceNotStarted},
    {507, &Transfer::SendDownloadFailed},
    {508, &Transfer::SendUploadFailed},
    // Scoring and parsing of project files, and the production service (1049 to 1054).
    {1000, &ScoreStatus::DefaultInitialValue},
    {1001, &ScoreStatus::ScoredFileMissing},
    {1002, &ScoreStatus::StandardFileMissing},
    {1003, &ScoreStatus::ParsedFileMissing},
    {1004, &ScoreStatus::ScoredFileUnpackFailed},
    {1005, &ScoreStatus::StandardFileUnpackFailed},
    {1006, &ScoreStatus::ParsedFileUnpackFailed},
    {1007, &ScoreStatus::ScoredFileUnrecognised},
    {1008, &ScoreStatus::StandardFileUnrecognised},
    {1009, &ScoreStatus::ParsedFileSuffixUnrecognised},
    {1010, &ScoreStatus::ScoredFileNoBillItems},
    {1011, &ScoreStatus::StandardFileNoBillItems},
    {1012, &ScoreStatus::ParsedFileNoBillItems},
    {1013, &ScoreStatus::ScoredFileNotSummed},
    {1014, &ScoreStatus::StandardFileNotSummed},
    {1015, &ScoreStatus::ParsedFileNotSummed},
    {1016, &ScoreStatus::ScoredFileProjectInfoDbFailed},
    {1017, &ScoreStatus::StandardFileProjectInfoDbFailed},
    {1018, &ScoreStatus::ParsedFileProjectInfoDbFailed},
    {1019, &ScoreStatus::ScoredFileBillQuantityDbFailed},
    {1020, &ScoreStatus::StandardFileBillQuantityDbFailed},
    {1021, &ScoreStatus::ParsedFileBillQuantityDbFailed},
    {1022, &ScoreStatus::ScoredFileNormal},
    {1023, &ScoreStatus::StandardFileNormal},
    {1024, &ScoreStatus::ParsedFileNormal},
    {1025, &ScoreStatus::ScoringFinished},
    {1026, &ScoreStatus::ScoringArgumentCountError},
    {1027, &ScoreStatus::ReportExported},
    {1028, &ScoreStatus::StandardExported},
    {1029, &ScoreStatus::ParsedFileArgumentCountError},
    {1030, &ScoreStatus::StandardExportFailed},
    {1031, &ScoreStatus::StandardFileParseFailed},
    {1032, &ScoreStatus::ParsedProjectFileParseFailed},
    {1033, &ScoreStatus::ScoredFileParseFailed},
    {1034, &ScoreStatus::StandardFileParseFailed2},
    {1035, &ScoreStatus::ScoredFileOpenFailed},
    {1036, &ScoreStatus::StandardFileOpenFailed},
    {1037, &ScoreStatus::StandardFileTypeMismatch},
    {1038, &ScoreStatus::ScoredFileProjectInfoDbFailed2},
    {1039, &ScoreStatus::StandardFileProjectInfoDbFailed2},
    {1040, &ScoreStatus::ParsedFileProjectInfoDbFailed2},
    {1041, &ScoreStatus::ScoredFileBillQuantityDbFailed2},
    {1042, &ScoreStatus::StandardFileBillQuantityDbFailed2},
    {1043, &ScoreStatus::ParsedFileBillQuantityDbFailed2},
    {1044, &ScoreStatus::ScoredFileParseCrashed},
    {1045, &ScoreStatus::StandardFileParseCrashed},
    {1046, &ScoreStatus::ParsedFileParseCrashed},
    {1047, &ScoreStatus::ProjectTypeMismatch},
    {1049, &Production::ServiceMissing},
    {1050, &Production::ServiceBadArguments},
    {1051, &Production::ServiceAborted},
    {1052, &Production::ServiceDataFailed},
    {1053, &Production::ServiceCutConfigMissing},
    {1054, &Production::ServiceProjectFileFailed},
    {1055, &ScoreStatus::ScoredDataParseError},
    {1056, &ScoreStatus::StandardDataParseError},
    // The content and databases of a project file.
    {1201, &ScoreStatus::NoDrawingObjects},
    {1202, &ScoreStatus::CalculationErrorTooLarge},
    {1204, &ScoreStatus::ProjectFileNoBillItems},
    {1205, &ScoreStatus::ProjectFileNotSummed},
    {1206, &ScoreStatus::ProjectInfoDbFailed},
    {1207, &ScoreStatus::BillQuantityDbFailed},
    {1208, &ScoreStatus::ProjectFileUnpackError},
    {1215, &ScoreStatus::ProjectInfoDbFailed2},
    {1216, &ScoreStatus::BillQuantityDbFailed2},
    {1217, &ReportLabel::FileDamaged},
    // The production component of ZOB projects.
    {1601, &Production::ComponentNormal},
    {1602, &Production::ComponentBadArguments},
    {1603, &Production::ComponentBadPath},
    {1604, &Production::ComponentProjectOpenFailed},
    {1605, &Production::ComponentJsonParseFailed},
    {1606, &Production::ComponentCopyFailed},
    {1607, &Production::ComponentRoomAttachmentsFailed},
    {1608, &Production::ComponentSummaryFailed},
    {1609, &Production::ComponentValidityCheckFailed},
    {1610, &Production::ComponentCivilSummaryFailed},
    {1611, &Production::ComponentRebarSummaryFailed},
    {1612, &Production::ComponentCivilLibraryFailed},
    {1613, &Production::ComponentRebarLibraryFailed},
    {1614, &Production::ComponentDeleteElementFailed},
    {1615, &Production::ComponentDeleteObjectFailed},
    {1616, &Production::ZobProjectOpenFailed},
    {1617, &Production::ZobProjectExportFailed},
    {1618, &Production::ZobProjectInfoCheckFailed},
    {1619, &Production::ZobDataCompressFailed},
    {1699, &Production::ComponentUnknownError},
    // The scoring programs and the ZOB production service (2027 to 2029).
    {2000, &ScoreRun::InitialState},
    {2001, &ScoreRun::Timeout},
    {2002, &ScoreRun::NoIdleThread},
    {2003, &ScoreRun::KEVPFNormal},
    {2004, &ScoreRun::KEVPFAbnormal},
    {2005, &ScoreRun::FEXPFNormal},
    {2006, &ScoreRun::FEXPFAbnormal},
    {2007, &ScoreRun::WILPFNormal},
    {2008, &ScoreRun::WILPFAbnormal},
    {2012, &ScoreRun::ZOBPFNormal},
    {2013, &ScoreRun::ZOBPFAbnormal},
    {2015, &ScoreRun::HaldenV25Normal},
    {2016, &ScoreRun::HaldenV25Abnormal},
    {2018, &ScoreRun::HaldenV35Normal},
    {2019, &ScoreRun::HaldenV35Abnormal},
    {2021, &ScoreRun::PricingNormal},
    {2022, &ScoreRun::PricingAbnormal},
    {2024, &ScoreRun::ParserNormal},
    {2025, &ScoreRun::ParserAbnormal},
    {2027, &Production::ZobServiceMissing},
    {2028, &Production::ZobServiceRanNormally},
    {2029, &Production::ZobServiceRanAbnormally},
    // The upload to the cost cloud.
    {5020, &CostCloud::UploadSucceeded},
    {5021, &CostCloud::FileIdFailed},
    {5022, &CostCloud::ConfirmSucceeded},
    {5023, &CostCloud::ConfirmFailed},
    {5024, &CostCloud::InfoFailed},
    {5025, &CostCloud::UploadTimeout},
    {5026, &CostCloud::UploadFailed},
};

} // namespace

// Does not clear the map first. Running it again on the same registry overwrites each entry with
// the same text and leaves the number of entries as it was.
void QPublicData::InitErrorIdRemark()
{
    // The map gets a QString of its own, which through Qt's implicit sharing points to the same
    // characters as the constant, so no text is duplicated.
    for (const Remark &row : s_remarks)
        m_mapErrorIdRemark.insert(row.errorId, *row.text);
}
