#pragma once

#include "database/models/study_set.h"
#include "database/repos/beautified_handwriting_glyph_repos.h"
#include "database/repos/doc_card_content_repos.h"
#include "database/repos/document_layer_repos.h"
#include "database/repos/draw_path_repos.h"
#include "database/repos/ex_page_repos.h"
#include "database/repos/tape_repos.h"
#include "database/repos/text_or_picture_info_repos.h"
#include "folira/drawpath/draw_point.h"
#include "folira/pdfium/pdf_native_page.h"
#include "services/pdf_document_export_mode.h"
#include "services/jpeg_pages_pdf_writer.h"
#include "services/pdf_document_export_snapshot.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class PdfDocument;
class PdfExportCancellationToken;
class QPainter;
struct TextStyle;

// Writes a PDF document of a study set as a new PDF file, editable (the
// annotations as PDF page objects) or flattened (one picture per page),
// and draws the export dialog's page previews. The workspace keeps one
// while it is open. Only files inside the study set's folder are read:
// a stored path that leads elsewhere is skipped with a log line.
class PdfDocumentExportService : public std::enable_shared_from_this<PdfDocumentExportService> {
 public:
  using ProgressCallback = std::function<void(double fraction, QString stage)>;
  using Token = std::shared_ptr<PdfExportCancellationToken>;
  using FontMap = std::map<QString, QByteArray>;
  // A picture's pixels as rows of blue, green, red and alpha bytes, or the
  // samples of a PNG file that needs no change.
  struct _NativePicture {
    QByteArray pixels;
    std::optional<PdfNativePngSamples> png;
    int width = 0;
    int height = 0;
    bool opaque = true;
  };
  // Each picture file of an export is decoded once, however often it is placed.
  using PictureMap = std::map<QString, QFuture<_NativePicture>>;

  // A page whose picture is being encoded on a worker.
  struct _FlattenedPageEncodingTask {
    int pageIndex = 0;
    QString imagePath;
    QFuture<QByteArray> encoding;
  };
  // A page's pixels to place into a white page and encode as JPEG.
  struct JpegEncodingRequest {
    int sourceWidth = 0;
    int sourceHeight = 0;
    int targetWidth = 0;
    int targetHeight = 0;
    int leftOffset = 0;
    int topOffset = 0;
    int quality = 90;
    // Its format tells the byte order of its pixels; shared, never copied
    // on the way to the worker.
    QImage pixels;
  };
  struct FlattenedPdfRequest {
    QString outputPath;
    std::vector<JpegPagesPdfWriter::Page> pages;
  };

  PdfDocumentExportService();

  // Raises std::logic_error "只有 PDF 文档支持导出" or "原始 PDF 文件不存在",
  // or the engine's error when the file cannot be opened.
  QCoro::Task<PdfDocumentExportSnapshot> createSnapshotAsync(StudyDocument document, bool keepTapes,
                                                             StudySet studySet);
  // The file is written beside outputPath and moved there only when it is
  // complete: a failed or cancelled export leaves what was there before.
  // Only a token stops a flattened export; an editable one runs to its end.
  QCoro::Task<QString> exportAsync(PdfDocumentExportSnapshot snapshot, PdfDocumentExportMode mode, QString outputPath,
                                   ProgressCallback progress, Token token = {});
  // A PNG whose longer side is 220 pixels.
  QCoro::Task<QByteArray> renderThumbnailAsync(PdfDocumentExportSnapshot snapshot, PdfExportPageSnapshot page);

  // 200 pixels per inch, 1..20000.
  static int _safePixels(double points);
  // At most 40,000,000 pixels.
  static QSize _pagePixelSize(double width, double height);
  // The size a picture of `size` pixels is read at to keep within the
  // raster caps; none when it fits them.
  static std::optional<QSize> _cappedPictureSize(QSize size);
  // Raises std::runtime_error "图片解码失败：" and the reader's error.
  static QImage _decodeImage(const QByteArray& bytes, std::optional<QSize> target = std::nullopt);
  static QCoro::Task<QImage> _decodeImageAsync(QByteArray bytes, std::optional<QSize> target = std::nullopt);
  // Raises std::logic_error "胶带纹理加载失败：" and the path of a texture
  // that is still not in the image cache.
  static QCoro::Task<> _prepareTapeTexturesAsync(std::vector<Tape> tapes);

  // The page's own picture, exactly width × height pixels.
  static QCoro::Task<QImage> _renderPageImageAsync(std::shared_ptr<PdfDocument> document, PdfExportPageSnapshot page,
                                                   int height, int width, Token token = {});
  static QCoro::Task<QImage> _createBlankImageAsync(int width, int height);
  // On a canvas whose origin is the page's content corner, points scaled
  // by (sx, sy).
  // Pictures resolve against the set's folder.
  static QCoro::Task<> _paintSnapshotContentAsync(QPainter& canvas, const QString& studySetDir,
                                                  const PdfExportPageSnapshot& page, double sx, double sy);
  static void _paintTextObject(QPainter& canvas, const TextOrPictureInfo& object, const QRectF& box, double sx);
  static void _paintBeautifiedGlyph(QPainter& canvas, const BeautifiedHandwritingGlyph& glyph, double sx, double sy);
  static void _paintDrawPath(QPainter& canvas, const DrawPath& stroke, double sx, double sy);
  static void _paintExtracts(QPainter& canvas, const PdfExportPageSnapshot& page, double sx, double sy);
  static void _paintTapes(QPainter& canvas, const PdfExportPageSnapshot& page, double sx, double sy);

  // Flattened export.
  static QCoro::Task<> _exportFlattenedAsync(PdfDocumentExportSnapshot snapshot, QString outputPath,
                                             ProgressCallback progress, Token token);
  static QCoro::Task<QByteArray> _composePageJpegAsync(std::shared_ptr<PdfDocument> document, QString studySetDir,
                                                       PdfExportPageSnapshot page, Token token);
  // The page's background with its annotations painted on, as a request
  // to encode it.
  static QCoro::Task<JpegEncodingRequest> _composePageAsync(std::shared_ptr<PdfDocument> document, QString studySetDir,
                                                            PdfExportPageSnapshot page, Token token);
  // Composes the page and starts its encoding without waiting for it.
  static QCoro::Task<_FlattenedPageEncodingTask> _startComposedPageJpegEncodingAsync(
      std::shared_ptr<PdfDocument> document, QString studySetDir, Token token, QString path, int pageIndex,
      PdfExportPageSnapshot page);
  static bool _canUseNativeFlattenedFastPath(const PdfExportPageSnapshot& page);
  static QCoro::Task<_FlattenedPageEncodingTask> _startNativePageJpegEncodingAsync(
      std::shared_ptr<PdfDocument> document, Token token, QString path, int pageIndex, PdfExportPageSnapshot page);
  static QCoro::Task<> _completeFlattenedEncodingTaskAsync(_FlattenedPageEncodingTask task, int pageCount,
                                                           ProgressCallback progress, Token token);
  // Worker side: plain data only.
  static QByteArray _encodeFlattenedPageJpeg(JpegEncodingRequest request);
  static void _writeFlattenedPdfFile(FlattenedPdfRequest request);

  // Editable export.
  static QCoro::Task<> _exportEditableAsync(PdfDocumentExportSnapshot snapshot, QString outputPath,
                                            ProgressCallback progress);
  // The objects of every page, in the order of the pages.
  static QCoro::Task<std::vector<std::vector<PdfNativeObject>>> _createAllNativeObjectsAsync(
      PdfDocumentExportSnapshot snapshot, QString outputPath, ProgressCallback progress);
  // Pictures resolve against the set's folder: a page is built without a
  // copy of every other page.
  // Pictures, tapes and strokes are converted on workers as soon as the
  // page is asked for, so the pages of a batch are converted together.
  static QCoro::Task<std::vector<PdfNativeObject>> _createNativeObjectsAsync(QString studySetDir,
                                                                             PdfExportPageSnapshot page,
                                                                             std::shared_ptr<FontMap> fonts,
                                                                             std::shared_ptr<PictureMap> pictures);
  static QCoro::Task<std::vector<PdfNativeTextObject>> _createNativeTextObjectsAsync(
      TextOrPictureInfo box, std::shared_ptr<FontMap> fonts, double pageHeight);
  static QCoro::Task<PdfNativeTextObject> _createNativeBeautifiedGlyphAsync(BeautifiedHandwritingGlyph glyph,
                                                                            std::shared_ptr<FontMap> fonts,
                                                                            double pageHeight);
  // Raises std::runtime_error "无法读取文件：" and the path of a file it cannot read.
  static QFuture<_NativePicture> _nativePicture(const QString& path, PictureMap& pictures);
  static std::vector<PdfNativeRectObject> _createNativeExtractObjects(const PdfExportPageSnapshot& page);
  static PdfNativeRectObject _createNativeRectObject(const QRectF& rect, QRgb color, int fillAlpha, int strokeAlpha,
                                                     double pageHeight);
  static std::optional<PdfNativeImageObject> _createNativeTapeImage(const Tape& tape, double pageHeight);
  static std::vector<PdfNativePolygon> _fountainContours(const DrawPath& stroke, double width);
  static std::vector<DrawPoint> _smoothDrawPathPoints(const std::vector<DrawPoint>& points, double width);
  static std::vector<DrawPoint> _simplifyDrawPathPoints(const std::vector<DrawPoint>& points, double distanceTolerance,
                                                        double pressureTolerance);
  static double _measureTextAdvance(const QString& text, const TextStyle& style);
  static QString _resolveExportFontAssetPath(const QString& fontFamily);
  static QCoro::Task<QByteArray> _loadExportFontAsync(QString assetPath, std::shared_ptr<FontMap> fonts);
  static QRectF _centerRect(double centerX, double centerY, double width, double height);

  // The file a stored path names inside the study set's folder; none for
  // a blank path, a missing file and (logged) a path that leads outside.
  static std::optional<QString> _existingFileInside(const QString& stored, const QString& studySetDir);

 private:
  std::shared_ptr<TextOrPictureInfoRepos> _textOrPictureInfoRepos;
  std::shared_ptr<BeautifiedHandwritingGlyphRepos> _glyphRepos;
  std::shared_ptr<DrawPathRepos> _drawPathRepos;
  std::shared_ptr<DocCardContentRepos> _docCardContentRepos;
  std::shared_ptr<DocumentLayerRepos> _documentLayerRepos;
  std::shared_ptr<ExPageRepos> _exPageRepos;
  std::shared_ptr<TapeRepos> _tapeRepos;
};
