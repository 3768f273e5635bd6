/*
 * Gives the spooler tests printers with unusual papers and resolutions, and reads back what the
 * spooler kept about a job. One half writes a small PPD from an OwnPpd, with a single paper and
 * the listed resolutions, and returns its path so that a queue can be made on it. The other half
 * asks the CUPS server for one attribute of one job. Tests chain the two: PPD, queue, print, then
 * the attribute of the resulting job.
 */
#include "OwnPpd.h"

#include "SpoolerSupport.h"

#include <cups/cups.h>

#include <fstream>
#include <stdexcept>

namespace galbures::test {

std::string WriteOwnPpd(const std::string &name, const OwnPpd &ppd)
{
    const std::string path = SpoolerDir() + "/" + name + ".ppd";
    std::ofstream out(path);
    // to_string writes six decimals, so the default A4 becomes "595.280000 841.890000". PageSize,
    // PageRegion and PaperDimension share this text and so cannot disagree.
    const std::string size = std::to_string(ppd.widthPt) + " " + std::to_string(ppd.heightPt);
    out << "*PPD-Adobe: \"4.3\"\n"
           "*FormatVersion: \"4.3\"\n"
           "*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n"
           "*PCFileName: \"GALBURES.PPD\"\n"
           "*Manufacturer: \"Galbures\"\n"
           "*Product: \"(Galbures test printer)\"\n"
           "*ModelName: \"Galbures test printer\"\n"
           "*ShortNickName: \"Galbures test printer\"\n"
           "*NickName: \"Galbures test printer\"\n"
           "*PSVersion: \"(3010.000) 0\"\n"
           "*LanguageLevel: \"3\"\n"
           "*ColorDevice: False\n"
           "*DefaultColorSpace: Gray\n"
           "*FileSystem: False\n"
           "*Throughput: \"1\"\n"
           "*LandscapeOrientation: Plus90\n"
           "*TTRasterizer: Type42\n"
           // The job's PDF goes to the device as it is.
           "*cupsFilter: \"application/vnd.cups-pdf 0 -\"\n";
    for (const char *option : {"PageSize", "PageRegion"}) {
        out << "*OpenUI *" << option << ": PickOne\n"
            << "*OrderDependency: 10 AnySetup *" << option << "\n"
            << "*Default" << option << ": " << ppd.paper << "\n"
            << "*" << option << " " << ppd.paper << "/" << ppd.paper << ": \"<</PageSize[" << size
            << "]>>setpagedevice\"\n"
            << "*CloseUI: *" << option << "\n";
    }
    out << "*DefaultImageableArea: " << ppd.paper << "\n"
        << "*ImageableArea " << ppd.paper << "/" << ppd.paper << ": \"" << ppd.imageableArea
        << "\"\n"
        << "*DefaultPaperDimension: " << ppd.paper << "\n"
        << "*PaperDimension " << ppd.paper << "/" << ppd.paper << ": \"" << size << "\"\n"
        << "*OpenUI *Resolution: PickOne\n"
        << "*OrderDependency: 10 AnySetup *Resolution\n"
        << "*DefaultResolution: " << ppd.defaultResolution << "\n";
    for (const std::string &resolution : ppd.resolutions)
        out << "*Resolution " << resolution << "/" << resolution << ": \"\"\n";
    out << "*CloseUI: *Resolution\n";
    // A failed open leaves the stream in a failed state in which the writes above do nothing, so
    // this one check covers opening, writing and flushing.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::string JobAttributeText(int jobId, const char *name)
{
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
                 ("ipp://localhost/jobs/" + std::to_string(jobId)).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 name);
    // cupsDoRequest frees the request, which leaves only the response to delete. A null response
    // holds no attribute, so the text stays empty.
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/jobs/");
    std::string text;
    // IPP_TAG_ZERO matches a value of whatever type, so resolutions, keywords and numbers can all
    // be asked for.
    if (ipp_attribute_t *attribute = ippFindAttribute(response, name, IPP_TAG_ZERO)) {
        char buffer[256];
        ippAttributeString(attribute, buffer, sizeof buffer);
        text = buffer;
    }
    ippDelete(response);
    return text;
}

} // namespace galbures::test
